/*
 * Draws the score pages and the cover picture with QPainter and encodes them in memory. WriteScore
 * takes each page's tick range from the show data, has BarsBetween collect its bars and DrawPage
 * render them as PNG, and only then packs all the pages into one tar archive. The archive is also
 * built in memory, so the output file is written only after every page has been added.
 * WriteAlbumArtwork is independent of that path and shares only the file helper.
 */
#include "demo_score.h"

#include <archive.h>
#include <archive_entry.h>

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <ctime>
#include <stdexcept>

#include "vell/file_helpers.h"

namespace demo {
namespace {

// Page size is in pixels.
constexpr int kWidth = 850, kHeight = 1100, kBarsPerSystem = 4;

// One bar as drawn: beats is the number of beat records found on the page, which is 1 for the
// demo's pickup bar, not the meter.
struct PageBar {
    std::string label;
    int beats;
};

// The bars that begin on or after `fromTick` and before `toTick`.
std::vector<PageBar> BarsBetween(const vell::ShowSong& song, uint32_t fromTick, uint32_t toTick) {
    std::vector<PageBar> bars;
    for (const TL::BarsBeats& record : song.barsBeats) {
        if (record.tick < fromTick || record.tick >= toTick) continue;
        // The first record opens a bar whatever its beat, which the pickup needs because it begins
        // on beat 4. After that, a new beat 1 or a changed label starts the next bar.
        if (bars.empty() || record.beat == 1 || record.bar_number() != bars.back().label)
            bars.push_back({record.bar_number(), 1});
        else
            ++bars.back().beats;
    }
    return bars;
}

QByteArray DrawPage(const vell::ShowSong& song, uint32_t page, const std::vector<PageBar>& bars, bool first) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    QFont font("DejaVu Sans");
    // Pixel sizes keep the text in proportion to the fixed page, whatever the screen's resolution.
    font.setPixelSize(28);
    p.setFont(font);
    int y = 60;
    if (first) {
        p.drawText(QRect(0, 30, kWidth, 40), Qt::AlignCenter, QString::fromStdString("No. " + song.number + "  " + song.title));
        y = 110;
    }
    font.setPixelSize(14);
    p.setFont(font);
    p.drawText(QRect(0, kHeight - 40, kWidth, 20), Qt::AlignCenter, QString::number(page));
    const int left = 60, right = kWidth - 50, lineGap = 10, systemGap = 120;
    // The bottom 80 pixels are kept for the page number. Starting from y = 60 or 110, eight
    // systems fit, so a page shows at most 32 bars.
    for (size_t start = 0; start < bars.size() && y + 4 * lineGap < kHeight - 80; start += kBarsPerSystem, y += systemGap) {
        const size_t count = std::min<size_t>(kBarsPerSystem, bars.size() - start);
        // A bar is always a quarter of the full width, 740 / 4 = 185 pixels, so a last system of
        // two bars ends at x = 430 instead of being stretched.
        const double barWidth = static_cast<double>(right - left) / kBarsPerSystem;
        const int staffEnd = left + static_cast<int>(count * barWidth);
        for (int line = 0; line < 5; ++line) p.drawLine(left, y + line * lineGap, staffEnd, y + line * lineGap);
        for (size_t b = 0; b < count; ++b) {
            const int x = left + static_cast<int>(b * barWidth);
            p.drawLine(x, y, x, y + 4 * lineGap);
            p.drawText(QPoint(x + 2, y - 8), QString::fromStdString(bars[start + b].label));
            // One note head per beat on the middle line.
            for (int beat = 0; beat < bars[start + b].beats; ++beat) {
                // Each head sits in the middle of its beat's equal share of the bar; with four
                // beats the first is about 23 pixels in.
                const double nx = x + barWidth * (beat + 0.5) / bars[start + b].beats;
                p.setBrush(Qt::black);
                p.drawEllipse(QPointF(nx, y + 2 * lineGap), 6, 4.5);
                p.drawLine(QPointF(nx + 6, y + 2 * lineGap), QPointF(nx + 6, y - 15));
            }
        }
        const int end = left + static_cast<int>(count * barWidth);
        p.drawLine(end, y, end, y + 4 * lineGap);
    }
    // Painting has to be finished before the image is encoded.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("a score page could not be encoded as PNG");
    return png;
}

}  // namespace

void WriteScore(const vell::ShowData& show, const std::string& path) {
    std::vector<std::pair<std::string, QByteArray>> pages;
    for (const vell::ShowSong& song : show.songs) {
        for (size_t i = 0; i < song.pages.size(); ++i) {
            const uint32_t from = song.pages[i].tick;
            // A page ends where the song's next page begins, and the last one at the end of the
            // song.
            const uint32_t to = i + 1 < song.pages.size() ? song.pages[i + 1].tick : song.lengthTicks;
            char name[32];
            std::snprintf(name, sizeof name, "page-%03u.png", song.pages[i].page);
            pages.emplace_back(name, DrawPage(song, song.pages[i].page, BarsBetween(song, from, to), i == 0));
        }
    }
    archive* tar = archive_write_new();
    archive_write_set_format_pax_restricted(tar);
    // The archive writes straight into this buffer, so it must not be resized before the archive
    // is closed. It also caps the score at 64 MiB; a write beyond that fails and ends in the
    // exception below.
    std::vector<unsigned char> bytes(64 * 1024 * 1024);
    size_t used = 0;
    if (archive_write_open_memory(tar, bytes.data(), bytes.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error(std::string("cannot start the score archive: ") + archive_error_string(tar));
    for (const auto& [name, png] : pages) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        // The tar header comes before the data and contains the size, so it has to be set before
        // archive_write_header.
        archive_entry_set_size(entry, png.size());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_mtime(entry, std::time(nullptr), 0);
        if (archive_write_header(tar, entry) != ARCHIVE_OK ||
            archive_write_data(tar, png.constData(), static_cast<size_t>(png.size())) != png.size()) {
            // The message belongs to the archive, so it is copied before archive_write_free.
            const std::string error = archive_error_string(tar) ? archive_error_string(tar) : "unknown";
            archive_entry_free(entry);
            archive_write_free(tar);
            throw std::runtime_error("cannot write the score page " + name + ": " + error);
        }
        archive_entry_free(entry);
    }
    // Closing writes the remaining blocks and the end of the archive, so used is final only after
    // this call.
    archive_write_close(tar);
    archive_write_free(tar);
    bytes.resize(used);
    vell::WriteBinaryFile(bytes, path);
}

void WriteAlbumArtwork(const vell::ShowData& show, const std::string& path) {
    QImage image(600, 600, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor("#1d1a3a"));
    sky.setColorAt(1, QColor("#7a2f4f"));
    // The gradient covers the whole picture, which matters because a new QImage starts with
    // undefined pixels.
    p.fillRect(image.rect(), sky);
    // A proscenium arch with a spotlight on the stage.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#c9a227"));
    p.drawRect(60, 120, 30, 420);
    p.drawRect(510, 120, 30, 420);
    p.drawRect(60, 100, 480, 40);
    p.setBrush(QColor(255, 240, 190, 120));
    p.drawEllipse(QPointF(300, 470), 160, 40);
    p.setPen(QColor("#f4ecd8"));
    QFont font("DejaVu Sans");
    font.setPixelSize(46);
    font.setBold(true);
    p.setFont(font);
    // The text box spans x = 90 to 510, exactly the gap between the two pillars, and long names
    // wrap inside it.
    p.drawText(QRect(90, 220, 420, 120), Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(show.showName));
    font.setPixelSize(22);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(90, 340, 420, 40), Qt::AlignCenter, QString::fromStdString(show.customerName));
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 85)) throw std::runtime_error("the album artwork could not be encoded as JPEG");
    vell::WriteBinaryFile(std::vector<unsigned char>(jpeg.begin(), jpeg.end()), path);
}

}  // namespace demo
