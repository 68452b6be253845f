#pragma once
// Runs a program and kills it (SIGKILL, the whole process) just before one of its
// renames, the first that `matches` picks: the folder is left as a crash at that point
// leaves it. The program is the real one, unchanged, and reads nothing of this: the
// test traces it from outside (ptrace). A seccomp filter, set in the child before it
// runs the program, hands only the rename calls (rename, renameat, renameat2) to the
// tracer, so the program runs at full speed in between. Linux on x86_64 only.

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vell::testing {

inline constexpr bool kCanKillAtRename =
#if defined(__x86_64__)
    true;
#else
    false;
#endif

struct RenameKill {
  bool killed = false;  // the program reached the rename and died before it
  std::string from;     // that rename's paths
  std::string to;
  bool timedOut = false;  // no rename matched in time: the program was killed then
};

namespace kill_at_rename_detail {

inline std::string StringAt(pid_t thread, unsigned long long address) {
  std::string text;
  const int memory = ::open(("/proc/" + std::to_string(thread) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (memory < 0) return text;
  char chunk[256];
  for (unsigned long long at = address; text.size() < 8192; at += sizeof chunk) {
    const ssize_t got = ::pread(memory, chunk, sizeof chunk, static_cast<off_t>(at));
    if (got <= 0) break;
    const std::string part(chunk, static_cast<size_t>(got));
    const size_t end = part.find('\0');
    text += part.substr(0, end);
    if (end != std::string::npos) break;
  }
  ::close(memory);
  return text;
}

// In the child, after fork: only async-signal-safe calls.
[[noreturn]] inline void RunTraced(const char* program, char* const* argv, char* const* envp, int output) {
  ::dup2(output, 1);
  ::dup2(output, 2);
  ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
  ::raise(SIGSTOP);  // the tracer sets its options meanwhile
  struct sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_rename, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
  };
  struct sock_fprog filterProgram = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filterProgram) != 0)
    ::_exit(126);
  ::execve(program, argv, envp);
  ::_exit(127);
}

}  // namespace kill_at_rename_detail

// Runs `program` with `arguments` and `environment` ("NAME=value"), its output into
// `outputFile`; kills it at the first rename for which matches(from, to) is true, or
// when `timeout` has passed.
inline RenameKill RunAndKillAtRename(const std::string& program, const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& environment, const std::string& outputFile,
                                     const std::function<bool(const std::string& from, const std::string& to)>& matches,
                                     std::chrono::seconds timeout) {
  RenameKill result;
#if defined(__x86_64__)
  std::vector<std::string> argvText{program};
  argvText.insert(argvText.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv, envp;
  for (std::string& text : argvText) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> envText = environment;
  for (std::string& text : envText) envp.push_back(text.data());
  envp.push_back(nullptr);
  const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) kill_at_rename_detail::RunTraced(program.c_str(), argv.data(), envp.data(), output);
  if (output >= 0) ::close(output);

  int status = 0;
  ::waitpid(child, &status, __WALL);  // its SIGSTOP
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
           PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  ::ptrace(PTRACE_CONT, child, nullptr, nullptr);

  // Each thread is waited for by its id: a wait for any child could take the exit of
  // another child of the test program.
  std::set<pid_t> threads{child};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool ended = false;
  while (!ended) {
    bool any = false;
    for (pid_t thread : std::set<pid_t>(threads)) {
      const pid_t got = ::waitpid(thread, &status, __WALL | WNOHANG);
      if (got == 0) continue;
      any = true;
      if (got < 0 || WIFEXITED(status) || WIFSIGNALED(status)) {
        threads.erase(thread);
        if (thread == child) ended = true;
        continue;
      }
      if (!WIFSTOPPED(status)) continue;
      const int signal = WSTOPSIG(status);
      const int event = status >> 16;
      if (signal == SIGTRAP && event == PTRACE_EVENT_SECCOMP) {
        user_regs_struct registers{};
        ::ptrace(PTRACE_GETREGS, thread, nullptr, &registers);
        const bool plain = registers.orig_rax == __NR_rename;
        const std::string from = kill_at_rename_detail::StringAt(thread, plain ? registers.rdi : registers.rsi);
        const std::string to = kill_at_rename_detail::StringAt(thread, plain ? registers.rsi : registers.r10);
        if (!result.killed && matches(from, to)) {
          result = {true, from, to, false};
          ::kill(child, SIGKILL);  // the rename never runs: the thread stays stopped until it dies
          continue;
        }
        ::ptrace(PTRACE_CONT, thread, nullptr, nullptr);
      } else if (signal == SIGTRAP && event == PTRACE_EVENT_CLONE) {
        unsigned long created = 0;
        ::ptrace(PTRACE_GETEVENTMSG, thread, nullptr, &created);
        threads.insert(static_cast<pid_t>(created));
        ::ptrace(PTRACE_CONT, thread, nullptr, nullptr);
      } else if (signal == SIGTRAP && event != 0) {
        ::ptrace(PTRACE_CONT, thread, nullptr, nullptr);
      } else {
        // A new thread's first stop is a SIGSTOP; every other signal goes on to the program.
        ::ptrace(PTRACE_CONT, thread, nullptr, reinterpret_cast<void*>(static_cast<long>(signal == SIGSTOP ? 0 : signal)));
      }
    }
    if (!any) {
      if (std::chrono::steady_clock::now() > deadline && !result.timedOut && !result.killed) {
        result.timedOut = true;
        ::kill(child, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
#else
  (void)program, (void)arguments, (void)environment, (void)outputFile, (void)matches, (void)timeout;
#endif
  return result;
}

}  // namespace vell::testing
