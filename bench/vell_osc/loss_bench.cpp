/*
 * Counts how many datagrams of a burst reach the OSC server's processor. The program at selfPath,
 * started with --burst, sends them while the event loop here runs; a 5 ms timer watches the count
 * and ends the loop. The total the sender prints is then compared with the count.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QProcess>
#include <cstdio>
#include <iostream>

#include "bench_parts.h"
#include "osc_server.h"

namespace {

class CountingProcessor : public vell::osc::OscProcInterface {
 public:
  int* count;
  explicit CountingProcessor(int* c) : count(c) {}
  void NextMarker(const std::string&, const std::string&) override { ++*count; }
};

}  // namespace

bool RunLossBench(const QString& selfPath, int count) {
  int received = 0;
  std::cout.setstate(std::ios::failbit);  // keep the opening and closing lines out of the figures
  auto server = std::make_unique<vell::osc::OscServer>(0, std::make_unique<CountingProcessor>(&received));
  std::cout.clear();
  const int buffer = server->ReceiveBufferBytes();

  QProcess sender;
  QElapsedTimer timer;
  timer.start();
  sender.start(selfPath, {"--burst", QString::number(server->Port()), QString::number(count)});
  // A blocking event loop, as in the program: the socket wakes it.
  QEventLoop loop;
  QTimer check;
  QElapsedTimer idle;
  idle.start();
  int last = 0;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (received != last) {
      last = received;
      idle.restart();
    }
    // After the sender has exited, a second without a new arrival ends the wait, so a lost
    // datagram cannot hang the run; that second then counts in the printed time and rate.
    if (received >= count || (sender.state() == QProcess::NotRunning && idle.elapsed() > 1000)) loop.quit();
  });
  check.start(5);
  loop.exec();
  const double seconds = timer.nsecsElapsed() / 1e9;
  sender.waitForFinished(5000);
  // Empty output, as when the sender could not start, reads as 0 and fails a run of any positive
  // count.
  const int sent = sender.readAllStandardOutput().trimmed().toInt();
  std::cout.setstate(std::ios::failbit);
  server.reset();
  std::cout.clear();

  std::printf("%-52s sent=%d received=%d lost=%d in %.3f s (%.0f msg/s), receive buffer %d bytes\n",
              "loss: burst of cheap commands from another process", sent, received, sent - received, seconds,
              received / seconds, buffer);
  return sent == count && received == count;
}
