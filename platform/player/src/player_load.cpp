// Loading the show, its edit log and its songs.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>

#include "midi_control.h"
#include "notify/gui_dispatcher.h"
#include "player_core.h"
#include "player_face.h"
#include "audio_format_check.h"
#include "vell/directories.h"
#include "vell_player/player_notifications.h"

namespace vell::player {

namespace fs = std::filesystem;
using CommandLock = std::lock_guard<std::recursive_mutex>;

PlayerCore::PlayerCore(const std::string& showFolder, const std::string& dataFolder,
                       std::shared_ptr<vell::PlayerOscCallback> oscSender, PlayerOptions options)
    : showFolder_(showFolder), dataFolder_(dataFolder), oscSender_(std::move(oscSender)), options_(std::move(options))
{
    std::error_code folderError;
    if (!fs::is_directory(showFolder_, folderError))
        throw vell::ShowDataError(showFolder_, "the show folder is missing");
    std::string showDataPath = vell::FindShowDataFile(showFolder_, options_.showDataFileName);
    if (showDataPath.empty())
        throw vell::ShowDataError(showFolder_, "the show folder holds no show data (\".showdata\") file");
    show_ = std::make_shared<vell::ShowData>(vell::ReadShowData(showDataPath));
    if (show_->songs.empty())
        throw std::runtime_error("The show \"" + show_->showName + "\" has no songs.");
    CheckSongFiles_();
    for (const std::string& name : CL::RemoveStaleLogTemporaries(showFolder_))
        std::cerr << "Removed \"" << name << "\", left by an edit-log save that did not finish." << std::endl;
    // A newer log that does not read is passed over (and named to the program), so
    // that one damaged file does not keep the show from opening on an intact older one.
    CL::ReadableLog newest = CL::FindNewestReadableLog(showFolder_);
    skippedLogs_ = std::move(newest.skipped);
    for (const CL::SkippedLog& skipped : skippedLogs_)
        std::cerr << "Passed over the edit log \"" << skipped.fileName << "\": " << skipped.reason << std::endl;
    OpenLog_(newest.fileName.empty() ? std::string() : (fs::path(showFolder_) / newest.fileName).string(),
             std::move(newest.log));
    directories.SetShowDirectory(showFolder_);
    deviceUid_ = options_.outputDeviceUid;
    face_ = std::make_unique<PlayerFace>(*this);
    cursor_.SetPlan(nullptr);

    notify::guiDispatcher.SubscribeUnrecoverablePlaybackError(this, [this](const std::string& text) {
        {
            std::lock_guard<std::mutex> lock(unrecoverableMutex_);
            unrecoverableText_ = text;
        }
        PlayerEvent event;
        event.kind = PlayerEvent::Unrecoverable;
        events_.Push(std::move(event));
    });
    eventThread_ = std::thread([this] { EventLoop_(); });
    try {
        // The event thread runs already: what it reads is set up under the command lock.
        CommandLock lock(commandMutex_);
        midi_ = std::make_unique<MidiControl>(*this, options_.midiSystem ? options_.midiSystem : vell::midi::MakeAlsaMidiSystem(),
                                              dataFolder_);
        int first = 0;
        if (!options_.firstSong.empty()) {
            first = SongIndex_(options_.firstSong);
            if (first < 0)
                throw std::invalid_argument("The show has no song \"" + options_.firstSong + "\".");
        }
        // The first song loads as any change does: its audio is read beside, and
        // the program's window opens and takes commands meanwhile.
        try {
            LoadSongAt_(first, std::nullopt, true);
        } catch (const UnplayableSongError& e) {
            // The show opens all the same, and the stop report says why, as when
            // the song's audio proves unreadable only once it is read.
            Post_(PlaybackStopped, int(cursor_.Plan() ? cursor_.Plan()->TickOfFrame(stoppedFrame_) : 0), e.what());
        }
        // The output for the first song's format is asked for now, so that
        // whether there is one is the start's to report, as is a first Play's speed.
        if (output_ == nullptr && fileRates_[size_t(first)] != 0 && fileChannels_[size_t(first)] != 0) {
            vell_audio::AudioSampleContent format;
            format.Assign({}, static_cast<unsigned short>(fileChannels_[size_t(first)]), fileRates_[size_t(first)]);
            TryChainFor_(format);
        }
        // A server that refuses the connection is the start's to report, while
        // the maker tries it again; otherwise the maker's result tells it.
        if (output_ == nullptr && GetOutputProblem().empty() && !outputMaker_.Refusal(kStartRefusalWait).empty())
            SetOutputProblem_(kCouldNotConnect);
        tellOutputProblem_ = output_ == nullptr && GetOutputProblem().empty();
    } catch (...) {
        Shutdown();
        throw;
    }
}

PlayerCore::~PlayerCore()
{
    try {
        Shutdown();
    } catch (const std::exception& e) {
        std::cerr << "Player shutdown failed: " << e.what() << std::endl;
    }
}

void PlayerCore::ThrowIfThreadExceptions()
{
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(prepareErrorMutex_);
        std::swap(error, prepareError_);
    }
    if (error)
        std::rethrow_exception(error);
}

void PlayerCore::Shutdown()
{
    {
        std::unique_lock<std::recursive_mutex> lock(commandMutex_);
        if (shutDown_)
            return;
        shutDown_ = true;
        shuttingDown_ = true;
        {
            std::lock_guard<std::mutex> fade(fadeMutex_);
            fade_ = FadeRun{};
        }
        midi_.reset();  // closes the input: its thread ends here
        DestroyChain_();
        outputMaker_.Finish();
        DropPendingGo_();
        SetState_(State::Stopped);
    }
    levels_.Stop();
    notify::guiDispatcher.Unsubscribe(this);
    {
        std::unique_lock<std::recursive_mutex> lock(commandMutex_);
        ++loadGeneration_;
        std::unique_ptr<Prepared> prepared = TakePrepared_();
        ReapLoadThreads_(true);
        prepared.reset();
    }
    {
        std::lock_guard<std::mutex> lock(loadMutex_);
        loadOutcome_.reset();
    }
    events_.Wake();
    if (eventThread_.joinable())
        eventThread_.join();
    {
        // Whatever the event thread let go on its way out.
        std::unique_lock<std::recursive_mutex> lock(commandMutex_);
        ReapLoadThreads_(true);
        TakePrepared_();
    }
    // Entries still queued may hold contents to free.
    PlayerEvent event;
    while (events_.Pop(event, 0))
        delete event.content;
    std::lock_guard<std::recursive_mutex> lock(seekLock_);
    content_.reset();
}

void PlayerCore::RequireOpen_() const
{
    if (shutDown_)
        throw std::logic_error("The player has been shut down.");
}

void PlayerCore::RequireSong_() const
{
    RequireOpen_();
    if (currentIndex_ < 0)
        throw std::logic_error("No song is loaded.");
}

void PlayerCore::OpenLog_(const std::string& path)
{
    CL::ChangeLog log;
    if (!path.empty()) {
        // A FIFO of a log's name would block the open: only regular files are read.
        if (!CL::IsRegularLogEntry(path))
            throw CL::ChangeLogFormatError(path, "it is not a regular file");
        log = CL::ChangeLog(path);  // throws CL::ChangeLogVersionError / ChangeLogFormatError
    }
    OpenLog_(path, std::move(log));
}

void PlayerCore::OpenLog_(const std::string& path, CL::ChangeLog log)
{
    auto editor = std::make_unique<CL::Editor>(show_, std::move(log));
    editor_ = std::move(editor);
    TakeUpLog_();
    logPath_ = path;
    networks_ = editor_->GetNetworks();
    outputPaths_.clear();
    for (const auto& outputPath : editor_->GetChangeLog().outputPaths)
        outputPaths_[outputPath.GetId()] = outputPath;
    CollectFindings_();
}

void PlayerCore::TakeUpLog_()
{
    // The events are shared, never changed once stored (the editor replaces an
    // event it changes), so the copy is of pointers.
    log_ = std::make_shared<const CL::ChangeLog>(editor_->GetChangeLog());
}

const CL::SongLog* PlayerCore::SongLogOf_(int songIndex) const
{
    return log_->FindSongLog(show_->songs[size_t(songIndex)].number);
}

void PlayerCore::CollectFindings_()
{
    findings_ = PlanFindings{};
    for (size_t i = 0; i < show_->songs.size(); ++i)
        SongPlan::Build(show_->songs[i], SongLogOf_(int(i)), RateOf_(int(i)), std::numeric_limits<int>::max(),
                        &findings_);
}

void PlayerCore::CheckSongFiles_()
{
    // Only the headers and the last page are read: a song the engine cannot play
    // is known now, not when the performance reaches it. A file that cannot be
    // opened is left to the load of its song, which names it then.
    fileRates_.assign(show_->songs.size(), 0);
    fileChannels_.assign(show_->songs.size(), 0);
    unplayable_.clear();
    for (size_t i = 0; i < show_->songs.size(); ++i) {
        const std::string path = (fs::path(showFolder_) / "data" / show_->songs[i].audioFile).string();
        std::string reason;
        try {
            const vell_audio::AudioFileFormat format = vell_audio::ProbeOggVorbisFile(path);
            fileRates_[i] = format.sampleRateHz;
            fileChannels_[i] = format.channelCount;
            reason = vell_audio::UnplayableFormatReason(16, format.channelCount, format.sampleRateHz);
            // Judged from the last page, never decoded: such a song would take the
            // machine's memory at its load.
            if (reason.empty())
                reason = vell_audio::SongTooLongReason(format);
        } catch (const vell_audio::OggVorbisDecodeError& e) {
            // The engine's text names its source line: it goes to the trace.
            std::cerr << SongFileText_(int(i)) << ": " << e.what() << std::endl;
            reason = "its audio file cannot be read as Ogg Vorbis audio";
        } catch (const std::exception&) {
            continue;
        }
        if (!reason.empty()) {
            unplayable_[int(i)] = reason;
            NoteSongProblem_(int(i), reason);
            std::cerr << SongFileText_(int(i)) << " cannot be played: " << reason << std::endl;
        }
    }
}

unsigned PlayerCore::RateOf_(int songIndex) const
{
    if (songIndex >= 0 && size_t(songIndex) < fileRates_.size() && fileRates_[size_t(songIndex)] != 0)
        return fileRates_[size_t(songIndex)];
    return show_->sampleRate;
}

std::string PlayerCore::SongFileText_(int songIndex) const
{
    const auto& song = show_->songs[size_t(songIndex)];
    return "The audio of song " + song.number + " \"" + song.title + "\" (file \"" + song.audioFile + "\")";
}

int PlayerCore::SongIndex_(const std::string& number) const
{
    for (size_t i = 0; i < show_->songs.size(); ++i)
        if (show_->songs[i].number == number)
            return int(i);
    return -1;
}

const vell::ShowSong& PlayerCore::SongByNumber_(const std::string& number) const
{
    if (number.empty()) {
        RequireSong_();
        return show_->songs[size_t(currentIndex_)];
    }
    int index = SongIndex_(number);
    if (index < 0)
        throw std::invalid_argument("The show has no song \"" + number + "\".");
    return show_->songs[size_t(index)];
}

unsigned char PlayerCore::AttaccaOf_(int songIndex) const
{
    if (songIndex < 0 || size_t(songIndex) >= show_->songs.size())
        return 0;
    const CL::SongLog* log = SongLogOf_(songIndex);
    return log && log->attacca ? *log->attacca : show_->songs[size_t(songIndex)].attacca;
}

// The next song in show order that is not skipped (attacca state 2); -1 at the end.
int PlayerCore::NextPlayableIndex_(int from, int step) const
{
    for (int i = from + step; i >= 0 && size_t(i) < show_->songs.size(); i += step)
        if (AttaccaOf_(i) != 2)
            return i;
    return -1;
}

std::unique_ptr<vell_audio::AudioSampleContent> PlayerCore::Decode_(int songIndex, int threads, long long streamFrom) const
{
    if (auto found = unplayable_.find(songIndex); found != unplayable_.end())
        throw std::runtime_error(SongFileText_(songIndex) + " cannot be played: " + found->second);
    const auto& song = show_->songs[size_t(songIndex)];
    std::string path = (fs::path(showFolder_) / "data" / song.audioFile).string();
    std::unique_ptr<vell_audio::AudioSampleContent> content;
    if (streamFrom >= 0) {
        content = std::make_unique<vell_audio::AudioSampleContent>();
        content->LoadStreaming(path, streamFrom, threads);
    } else {
        content.reset(vell_audio::CreateAudioSampleContent(path, threads));
    }
    const std::string reason = vell_audio::UnplayableFormatReason(
        content->GetBitsPerChannel(), content->GetChannelCount(), content->GetSampleRateHz());
    if (!reason.empty())
        throw std::runtime_error(SongFileText_(songIndex) + " cannot be played: " + reason);
    return content;
}

// Positions count on the decoded content's own clock: a song whose file is at
// another rate than the show's still meets its ticks.
std::shared_ptr<const SongPlan> PlayerCore::BuildPlan_(int songIndex, unsigned contentRate, long long contentFrames,
                                                      PlanFindings* findings) const
{
    return SongPlan::Build(show_->songs[size_t(songIndex)], SongLogOf_(songIndex), contentRate, contentFrames, findings);
}

PlayerCore::Chain PlayerCore::EnsureChainFor_(const vell_audio::AudioSampleContent& content)
{
    std::string message;
    if (output_ != nullptr && !output_->NeedsNewConnection() && output_->IsCompatibleWithContent(content, message))
        return Chain::Ready;
    if (output_ != nullptr && output_->NeedsNewConnection())
        chainLost_ = true;
    vell_audio::AudioSampleOutputInterface* retired = DetachChain_();
    // Twice at most: a chain made meanwhile for another song's format goes, and one for this song is asked.
    for (int asked = 0; asked < 2; ++asked) {
        RequestChain_(content.GetSampleRateHz(), content.GetChannelCount(), std::exchange(retired, nullptr));
        std::optional<OutputMaker::Result> made = outputMaker_.Take(kOutputWait);
        if (!made)
            return Chain::Pending;
        const Chain chain = TakeChain_(std::move(*made), &content);
        if (chain != Chain::Pending)
            return chain;
    }
    return Chain::Pending;
}

PlayerCore::Chain PlayerCore::TakeChain_(OutputMaker::Result made, const vell_audio::AudioSampleContent* content)
{
    if (made.output == nullptr) {
        // The engine's own text (file, line, error code) is for the trace; the
        // operator reads the reason.
        std::cerr << "Making the sound output failed: " << made.error << std::endl;
        makeFailure_ = made.error;
        SetOutputProblem_(made.notAnswering ? kServerNotAnswering : kCouldNotConnect);
        return Chain::Missing;
    }
    std::string message;
    if (content != nullptr && !made.output->IsCompatibleWithContent(*content, message)) {
        made.output->PrepareForExit();
        delete made.output;
        return Chain::Pending;
    }
    DestroyChain_();
    {
        std::lock_guard<std::mutex> cue(cueMutex_);
        std::lock_guard<std::mutex> chain(chainMutex_);
        output_ = made.output;
    }
    levels_.Attach(output_);
    // A device chosen while this chain was being made (the saved output, applied
    // at the start while a slow server still connects) is the one it plays on.
    if (made.deviceUid != deviceUid_)
        output_->SetOutputDeviceByUid(deviceUid_.c_str());
    SetOutputProblem_({});
    chainLost_ = false;
    return Chain::Ready;
}

void PlayerCore::SetOutputProblem_(const std::string& problem)
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    outputProblem_ = problem;
}

PlayerCore::Chain PlayerCore::TryChainFor_(const vell_audio::AudioSampleContent& content)
{
    try {
        return EnsureChainFor_(content);
    } catch (const std::exception& e) {
        std::cerr << "Making the sound output failed: " << e.what() << std::endl;
        SetOutputProblem_(kCouldNotConnect);
        return Chain::Missing;
    }
}

void PlayerCore::OnOutputMade_()
{
    std::optional<OutputMaker::Result> made = outputMaker_.Take(std::chrono::milliseconds(0));
    if (!made)
        return;  // taken by the command that waited for it
    const bool go = pendingGo_;
    DropPendingGo_();
    const bool tell = std::exchange(tellOutputProblem_, false);
    const Chain chain = TakeChain_(std::move(*made), content_.get());
    const int tick = cursor_.Plan() ? int(cursor_.Plan()->TickOfFrame(stoppedFrame_)) : 0;
    if (chain == Chain::Pending) {
        // Made for the song before: one for this song is on its way.
        pendingGo_ = go;
        if (content_)
            RequestChain_(content_->GetSampleRateHz(), content_->GetChannelCount(), nullptr);
        return;
    }
    if (chain == Chain::Missing) {
        startsOnLoadMirror_ = false;
        if (go)
            ReportPlayFailed_(tick, NoOutputError_().what());
        else if (tell)
            Post_(PlaybackStopped, tick, NoOutputError_().what());
        return;
    }
    if (!go || state_ == State::Playing || state_ == State::Held)
        return;
    try {
        StartOutput_();
    } catch (const std::exception& e) {
        ReportPlayFailed_(tick, e.what());
    }
}

void PlayerCore::OnOutputRefused_()
{
    // Taken or settled since: what the maker says now counts, not the event.
    if (outputMaker_.Refusal(std::chrono::milliseconds(0)).empty())
        return;
    SetOutputProblem_(kCouldNotConnect);
    if (pendingGo_ && loadingIndex_ < 0)
        SayServerWait_(true);
}

void PlayerCore::DropPendingGo_()
{
    pendingGo_ = false;
    SayServerWait_(false);
}

void PlayerCore::SayServerWait_(bool waiting)
{
    if (serverWaitSaid_ == waiting)
        return;
    serverWaitSaid_ = waiting;
    std::cout << (waiting ? "A Play waits for the sound server, which refuses the connection; trying again."
                          : "No longer waiting for the sound server's connection.")
              << std::endl;
    notify::guiDispatcher.SendSoundServerWaiting(waiting);
}

void PlayerCore::ReportPlayFailed_(int tick, const std::string& why)
{
    // The Play returned before its failure was known: the window tells it as
    // that Play's, as it does a failure the Play itself throws.
    Post_(PlaybackStopped, tick);
    Post_(PlayFailed, tick, why);
}

void PlayerCore::RequestChain_(unsigned sampleRateHz, unsigned channelCount,
                               vell_audio::AudioSampleOutputInterface* retired)
{
    OutputMaker::Order order;
    order.sampleRateHz = sampleRateHz;
    order.channelCount = channelCount;
    order.player = face_.get();
    order.deviceUid = deviceUid_;
    order.retired = retired;
    // At the levels of the moment, so that taking it up waits on no round trip to the server.
    order.prepare = [this](vell_audio::AudioSampleOutputInterface& output) {
        output.SetVolume(levels_.Fade(), vell_audio::VolumeTypeComponent2);
        output.SetVolume(levels_.Master(), vell_audio::VolumeTypeComponent1);
    };
    outputMaker_.Request(std::move(order));
}

void PlayerCore::DestroyChain_() { delete DetachChain_(); }

vell_audio::AudioSampleOutputInterface* PlayerCore::DetachChain_()
{
    if (output_ == nullptr)
        return nullptr;
    suppressStopReports_ = true;
    try {
        output_->Stop(true);
    } catch (const std::exception& e) {
        std::cerr << "Stopping the output failed: " << e.what() << std::endl;
    }
    output_->PrepareForExit();
    levels_.Detach();
    vell_audio::AudioSampleOutputInterface* output = nullptr;
    {
        std::lock_guard<std::mutex> cue(cueMutex_);
        std::lock_guard<std::mutex> chain(chainMutex_);
        std::swap(output, output_);
    }
    suppressStopReports_ = false;
    return output;  // its destructor ends the engine's threads
}

std::unique_ptr<PlayerCore::Prepared> PlayerCore::TakePrepared_()
{
    std::unique_ptr<Prepared> taken;
    {
        std::lock_guard<std::mutex> lock(preparedMutex_);
        ++prepareGeneration_;
        prepareRunning_ = false;
        taken = std::move(prepared_);
    }
    prepareSettled_.notify_all();
    return taken;
}

void PlayerCore::ReleasePrepared_(std::unique_ptr<Prepared> prepared)
{
    if (prepared)
        ReleaseBeside_(std::move(prepared->content));
}

void PlayerCore::AwaitPrepared_()
{
    std::unique_lock<std::mutex> lock(preparedMutex_);
    prepareSettled_.wait(lock, [this] { return !prepareRunning_; });
}

void PlayerCore::PrepareNextInBackground_()
{
    // While a song that runs on into the next plays, the next one is decoded
    // here, so that the fill thread only has to swap it in. What was prepared
    // before, or is being prepared, is moot now.
    ReleasePrepared_(TakePrepared_());
    // A song still loading prepares its next once it is taken up.
    if (currentIndex_ < 0 || loadingIndex_ >= 0 || AttaccaOf_(currentIndex_) != 1)
        return;
    int next = NextPlayableIndex_(currentIndex_, 1);
    if (next < 0)
        return;
    auto prepared = std::make_unique<Prepared>();
    prepared->songIndex = next;
    prepared->runsOn = AttaccaOf_(next) == 1;
    const vell::ShowSong song = show_->songs[size_t(next)];
    const std::shared_ptr<const CL::ChangeLog> log = log_;
    long long generation = 0;
    {
        std::lock_guard<std::mutex> lock(preparedMutex_);
        generation = prepareGeneration_;
        prepareRunning_ = true;
    }
    ReapLoadThreads_(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, prepared = std::move(prepared), song, log, generation, ended]() mutable {
        auto moot = [this, generation] {
            std::lock_guard<std::mutex> lock(preparedMutex_);
            return generation != prepareGeneration_;
        };
        try {
            if (!moot()) {
                // The song before plays meanwhile: one thread, so that its fill never waits for a core.
                prepared->content = Decode_(prepared->songIndex, 1, 0);
                prepared->plan = SongPlan::Build(song, log->FindSongLog(song.number), prepared->content->GetSampleRateHz(),
                                                 prepared->content->GetSampleCount());
                // The playlist takes it from here once the song is loaded or run on into.
                NoteSongProblem_(prepared->songIndex, DamageReason_(*prepared->content));
            }
        } catch (const std::exception& e) {
            // Kept with the entry: when the song before ends, this song becomes
            // current and the stop report says why it cannot play.
            prepared->content.reset();
            const std::string reason = SongProblemReason_(prepared->songIndex, e);
            NoteSongProblem_(prepared->songIndex, reason);
            prepared->problem = SongProblemMessage_(prepared->songIndex, reason);
        } catch (...) {
            prepared->content.reset();
            std::lock_guard<std::mutex> lock(prepareErrorMutex_);
            prepareError_ = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(preparedMutex_);
            if (generation == prepareGeneration_) {
                prepareRunning_ = false;
                if (prepared->content || !prepared->problem.empty())
                    prepared_ = std::move(prepared);
            }
        }
        prepareSettled_.notify_all();
        prepared.reset();  // a moot preparation's audio goes here, beside the window
        ended->store(true);
    });
    loadThreads_.push_back(LoadThread{std::move(thread), std::move(ended)});
}

std::string PlayerCore::SongProblemReason_(int songIndex, const std::exception& cause) const
{
    const auto& song = show_->songs[size_t(songIndex)];
    const fs::path relative = fs::path("data") / song.audioFile;
    std::error_code error;
    const bool exists = fs::exists(fs::path(showFolder_) / relative, error);
    // The engine's text names its source line, not the song: it goes to the trace.
    std::cerr << "Song " << song.number << " (" << relative.generic_string() << "): " << cause.what() << std::endl;
    std::string reason;
    const std::string found = cause.what();
    const std::string known = SongFileText_(songIndex) + " cannot be played: ";
    if (!exists) {
        reason = "its audio file is missing";
    } else if (dynamic_cast<const vell_audio::SongTooLongError*>(&cause)) {
        reason = found;  // the engine's words for the operator
    } else if (dynamic_cast<const vell_audio::NoAudioError*>(&cause)) {
        reason = "its audio file " + found;  // the engine's words for the operator
    } else if (dynamic_cast<const vell_audio::VELLAudioError*>(&cause)) {
        reason = "its audio file cannot be read as Ogg Vorbis audio";
    } else if (found.rfind(known, 0) == 0) {
        reason = found.substr(known.size());  // the format check's own reason, one sentence here
        if (!reason.empty() && reason.back() == '.')
            reason.pop_back();
    } else {
        reason = "its audio file cannot be played (" + found + ")";
    }
    return reason;
}

std::string PlayerCore::SongProblemMessage_(int songIndex, const std::string& reason) const
{
    const auto& song = show_->songs[size_t(songIndex)];
    const fs::path relative = fs::path("data") / song.audioFile;
    return "Song " + song.number + " \"" + song.title + "\" cannot be played: " + reason + ".\n\nFile: " +
           relative.generic_string();
}

bool PlayerCore::DamageEndsSong_(const vell_audio::AudioSampleContent& content)
{
    const long long at = content.GetDamageFrame();
    return at >= 0 && at + static_cast<long long>(content.GetSampleRateHz()) >= static_cast<long long>(content.GetSampleCount());
}

std::string PlayerCore::DamageReason_(const vell_audio::AudioSampleContent& content)
{
    const std::string damage = content.GetDamage();
    if (damage.empty())
        return {};
    // Audio that breaks off, or whose damage runs to the song's end, leaves nothing
    // after it; damage part-way is a silent stretch, and the song plays on past it.
    if (DamageEndsSong_(content) || damage.rfind("breaks off", 0) == 0)
        return "its audio file " + damage + "; only the audio before that plays";
    return "its audio file " + damage + "; it plays on, silent where its audio cannot be read";
}

std::string PlayerCore::DamageMessage_(int songIndex, const vell_audio::AudioSampleContent& content) const
{
    const std::string reason = DamageReason_(content);
    if (reason.empty())
        return {};
    const auto& song = show_->songs[size_t(songIndex)];
    const fs::path relative = fs::path("data") / song.audioFile;
    return "Song " + song.number + " \"" + song.title + "\": " + reason + ".\n\nFile: " + relative.generic_string();
}

void PlayerCore::WatchForDamage_(const vell_audio::AudioSampleContent& content)
{
    // Handed over as "look at the current song": a newer find replaces an older
    // one waiting, and the current song's is never the one lost.
    content.WhenFound([this] {
        PlayerEvent event;
        event.kind = PlayerEvent::SongDamaged;
        events_.Push(std::move(event));
    });
}

// Event thread, under the command lock.
void PlayerCore::OnSongDamaged_()
{
    const vell_audio::AudioSampleContent* content = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        content = content_.get();
    }
    // Found in a song no longer current: its next load tells it.
    if (content == nullptr || currentIndex_ < 0 || (content->GetRefusal().empty() && content->GetDamage().empty()))
        return;
    const int songIndex = currentIndex_;
    if (const std::string refusal = content->GetRefusal(); !refusal.empty()) {
        // Its pages hold more than a song may take: it stops here, and is not
        // decoded again at the next Play or load.
        unplayable_[songIndex] = refusal;
        NoteSongProblem_(songIndex, refusal);
        const std::string problem = SongProblemMessage_(songIndex, refusal);
        DropPendingGo_();
        startsOnLoadMirror_ = false;
        if (state_ != State::Stopped)
            StopOutput_(State::Stopped);
        MakeUnplayableCurrent_(songIndex, problem);
        Post_(PlaybackStopped, 0, problem);
        return;
    }
    if (!currentDamage_.empty())
        return;  // told at its load
    NoteSongProblem_(songIndex, DamageReason_(*content));
    currentDamage_ = DamageMessage_(songIndex, *content);
    if (currentDamage_.empty())
        return;
    long long frame = stoppedFrame_;
    if (state_ == State::Playing)
        frame = HeardFrame_();
    Post_(SongNotice, cursor_.Plan() ? int(cursor_.Plan()->TickOfFrame(std::max(0LL, frame))) : 0, currentDamage_);
}

void PlayerCore::NoteSongProblem_(int songIndex, const std::string& reason)
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    if (reason.empty())
        songProblems_.erase(songIndex);
    else
        songProblems_[songIndex] = reason;
}

std::map<std::string, std::string> PlayerCore::GetSongProblems()
{
    std::map<std::string, std::string> byNumber;
    std::lock_guard<std::mutex> lock(statusMutex_);
    for (const auto& [index, reason] : songProblems_)
        byNumber[show_->songs[size_t(index)].number] = reason;
    return byNumber;
}

void PlayerCore::MakeUnplayableCurrent_(int songIndex, const std::string& problem)
{
    // Bars and edits are there without the audio; its length is not known.
    auto plan = BuildPlan_(songIndex, RateOf_(songIndex), std::numeric_limits<int>::max(), nullptr);
    ReleaseBeside_(SwapSong_(nullptr, plan, plan->startFrame));
    SetCurrentIndex_(songIndex);
    {
        std::lock_guard<std::mutex> lock(statusMutex_);
        songProblem_ = problem;
    }
    currentAttaccaMirror_ = false;  // nothing runs on from a song that does not play
    currentDamage_.clear();
    stoppedFrame_ = plan->startFrame;
    AnnounceLoadedSong_(songIndex);
}

// The report and the window follow the song that became current. The editor's
// selection is the program's: it selects the song its window shows.
void PlayerCore::AnnounceLoadedSong_(int songIndex)
{
    markerEvents_.clear();
    PublishReportData_();
    const auto& song = show_->songs[size_t(songIndex)];
    Post_(SongTitle, 0, song.title);
    Post_(SongLoaded, 0, song.number);
    reported_ = Reported{};
    ReportPosition_(true);
}

void PlayerCore::LoadSongAt_(int songIndex, std::optional<unsigned> tick, bool beside)
{
    DropPendingGo_();
    startsOnLoadMirror_ = false;
    const bool wasRunning = state_ != State::Stopped;
    if (wasRunning) {
        StopOutput_(State::Stopped);
        // The window shows the transport stopped whatever stopped the output.
        Post_(PlaybackStopped, int(cursor_.Plan() ? cursor_.Plan()->TickOfFrame(stoppedFrame_) : 0));
    }
    EndFadeToSilence_();
    if (beside && songIndex == loadingIndex_) {
        // That song is on its way already: the change only moves where it starts.
        const SongPlan* plan = cursor_.Plan();
        const long long frame = std::max<long long>(0, tick ? plan->FrameOfTick(*tick) : plan->startFrame);
        {
            std::lock_guard<std::recursive_mutex> lock(seekLock_);
            cursor_.Seek(frame, false);
            face_->Publish();
        }
        stoppedFrame_ = frame;
        return;
    }
    // Whatever load or preparation is under way is moot now.
    ++loadGeneration_;
    loadingIndex_ = -1;
    std::unique_ptr<vell_audio::AudioSampleContent> content;
    std::shared_ptr<const SongPlan> preparedPlan;
    std::unique_ptr<Prepared> prepared = TakePrepared_();
    if (prepared && prepared->songIndex == songIndex && prepared->content) {
        content = std::move(prepared->content);
        preparedPlan = prepared->plan;
    }
    ReleasePrepared_(std::move(prepared));
    // Whether the song's audio becomes current anew (not the current song loaded again).
    bool anew = true;
    if (!content && songIndex == currentIndex_) {
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        content = std::move(content_);
        anew = content == nullptr;
    }
    if (!content && beside && unplayable_.count(songIndex) == 0) {
        std::error_code error;
        const fs::path file = fs::path(showFolder_) / "data" / show_->songs[size_t(songIndex)].audioFile;
        // A missing file is said at once, as ever; any other file is read beside.
        if (fs::exists(file, error)) {
            BeginLoadBeside_(songIndex, tick);
            return;
        }
    }
    if (!content) {
        // Read again each time: a file put back since the last try plays.
        try {
            // The output stopped above, so nothing plays: the song's parts decode at once.
            content = Decode_(songIndex, vell_audio::DecodeThreadsWhileSilent());
        } catch (const std::exception& e) {
            const std::string reason = SongProblemReason_(songIndex, e);
            const std::string problem = SongProblemMessage_(songIndex, reason);
            // Decoded to the bound once is enough: the next Play says so at once.
            if (dynamic_cast<const vell_audio::SongTooLongError*>(&e))
                unplayable_[songIndex] = reason;
            NoteSongProblem_(songIndex, reason);
            MakeUnplayableCurrent_(songIndex, problem);
            throw UnplayableSongError(problem);
        }
    }
    InstallSong_(songIndex, std::move(content), tick, anew, std::move(preparedPlan));
}

std::unique_ptr<vell_audio::AudioSampleContent> PlayerCore::SwapSong_(std::unique_ptr<vell_audio::AudioSampleContent> content,
                                                                     std::shared_ptr<const SongPlan> plan, long long frame)
{
    std::lock_guard<std::recursive_mutex> lock(seekLock_);
    std::swap(content, content_);
    cursor_.SetPlan(nullptr);
    cursor_.SetPlan(std::move(plan));
    cursor_.Seek(frame, false);
    if (output_)
        output_->DropCue();  // it was made on the other song's audio
    face_->Publish();
    return content;
}

void PlayerCore::InstallSong_(int songIndex, std::unique_ptr<vell_audio::AudioSampleContent> content,
                              std::optional<unsigned> tick, bool anew, std::shared_ptr<const SongPlan> plan)
{
    {
        std::lock_guard<std::mutex> lock(statusMutex_);
        songProblem_.clear();
    }
    // Damage known already is said with the load; what the walk beside the decode
    // finds later is said when it is found (OnSongDamaged_).
    NoteSongProblem_(songIndex, DamageReason_(*content));
    currentDamage_ = DamageMessage_(songIndex, *content);
    // No sound server is no reason not to load: Play makes the output again.
    TryChainFor_(*content);
    if (!plan)
        plan = BuildPlan_(songIndex, content->GetSampleRateHz(), content->GetSampleCount(), nullptr);
    long long frame = tick ? plan->FrameOfTick(*tick) : plan->startFrame;
    frame = std::clamp<long long>(frame, 0, plan->endFrame);
    ReleaseBeside_(SwapSong_(std::move(content), plan, frame));
    SetCurrentIndex_(songIndex);
    currentAttaccaMirror_ = AttaccaOf_(songIndex) == 1;
    stoppedFrame_ = frame;
    // Held for the program before it is told the song is loaded.
    EnqueueOscAt_(frame);
    AnnounceLoadedSong_(songIndex);
    if (anew && !currentDamage_.empty())
        Post_(SongNotice, int(plan->TickOfFrame(frame)), currentDamage_);
    else if (anew)
        WatchForDamage_(*content_);
    PrepareNextInBackground_();
    RequestCue_();
}

void PlayerCore::PublishReportData_()
{
    auto data = std::make_shared<ReportData>();
    {
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        data->plan = cursor_.SharedPlan();
    }
    if (currentIndex_ >= 0) {
        const auto& song = show_->songs[size_t(currentIndex_)];
        if (const CL::SongLog* log = SongLogOf_(currentIndex_))
            for (const auto* marker : log->GetMarkers())
                data->markers.emplace_back(marker->start(), marker->value());
        for (const auto& marker : song.markers)
            data->markers.emplace_back(marker.tick, marker.text);
        std::sort(data->markers.begin(), data->markers.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& page : song.pages)
            data->pages.emplace_back(page.tick, int(page.page));
    }
    std::lock_guard<std::mutex> lock(reportMutex_);
    reportData_ = std::move(data);
}

void PlayerCore::RebuildPlanKeepingPosition_()
{
    if (currentIndex_ < 0)
        return;
    // A song still loading keeps the plan of a song whose length is not known yet.
    long long frames = std::numeric_limits<int>::max();
    unsigned rate = RateOf_(currentIndex_);
    {
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        if (content_) {
            frames = content_->GetSampleCount();
            rate = content_->GetSampleRateHz();
        }
    }
    auto plan = BuildPlan_(currentIndex_, rate, frames, nullptr);
    {
        // No flag needed: the read position does not move, the new log counts from the next read.
        std::lock_guard<std::recursive_mutex> lock(seekLock_);
        cursor_.SetPlan(plan);
        if (output_)
            output_->DropCue();  // it was made under the old plan
        face_->Publish();
    }
    currentAttaccaMirror_ = AttaccaOf_(currentIndex_) == 1;
    PublishReportData_();
    PrepareNextInBackground_();
    if (state_ != State::Playing)
        RequestCue_();  // the edit may have changed the tempo or pitch where playback starts
}

}  // namespace vell::player
