// A cupsd of the test's own: configuration, spool, cache, log and run
// folders in a temporary folder, listening only on a Unix socket there,
// with CUPS_SERVER, CUPS_SERVERROOT and HOME pointed at it for this process
// and the CUPS tools it runs. Queues get a small PPD of the test's making
// and a file: device, so each job's filtered output lands in a file.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "base/testing/peer.h"

namespace print_testing {

struct QueueSpec {
  std::string name;
  bool color = true;
  bool duplex = true;
  std::string default_size = "A4"; // a PPD PageSize keyword below
};

// The PPD PageSize keywords the test queues offer, with their PostScript
// sizes in points.
struct PpdSize {
  const char* keyword;
  const char* text;
  int width;
  int length;
};
inline constexpr PpdSize kPpdSizes[] = {
    {"A4", "A4", 595, 842}, {"Letter", "US Letter", 612, 792}, {"Legal", "US Legal", 612, 1008},
    {"A5", "A5", 420, 595}, {"A3", "A3", 842, 1191},
};

inline std::string ppd_for(const QueueSpec& q) {
  std::string p = "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                  "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                  "*PCFileName: \"NORVAK.PPD\"\n*Manufacturer: \"Norvak\"\n*Product: \"(Test)\"\n"
                  "*ModelName: \"Norvak Test\"\n*ShortNickName: \"Norvak Test\"\n"
                  "*NickName: \"Norvak Test\"\n*PSVersion: \"(3010.000) 0\"\n"
                  "*LanguageLevel: \"3\"\n*FileSystem: False\n*Throughput: \"1\"\n"
                  "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n";
  p += std::string("*ColorDevice: ") + (q.color ? "True" : "False") + "\n";
  p += std::string("*DefaultColorSpace: ") + (q.color ? "RGB" : "Gray") + "\n";
  // PDF in, PDF out through pdftopdf: what a PDF-speaking printer receives.
  p += "*cupsFilter2: \"application/vnd.cups-pdf application/pdf 0 -\"\n";
  for (const char* option : {"PageSize", "PageRegion"}) {
    p += std::string("*OpenUI *") + option + ": PickOne\n*OrderDependency: 10 AnySetup *" + option +
         "\n*Default" + option + ": " + q.default_size + "\n";
    for (const PpdSize& s : kPpdSizes) {
      p += std::string("*") + option + " " + s.keyword + "/" + s.text + ": \"<</PageSize[" +
           std::to_string(s.width) + " " + std::to_string(s.length) + "]>>setpagedevice\"\n";
    }
    p += std::string("*CloseUI: *") + option + "\n";
  }
  p += "*DefaultImageableArea: " + q.default_size + "\n";
  p += "*DefaultPaperDimension: " + q.default_size + "\n";
  for (const PpdSize& s : kPpdSizes) {
    p += std::string("*ImageableArea ") + s.keyword + "/" + s.text + ": \"0 0 " +
         std::to_string(s.width) + " " + std::to_string(s.length) + "\"\n";
    p += std::string("*PaperDimension ") + s.keyword + "/" + s.text + ": \"" +
         std::to_string(s.width) + " " + std::to_string(s.length) + "\"\n";
  }
  if (q.duplex) {
    p += "*OpenUI *Duplex/2-Sided Printing: PickOne\n*OrderDependency: 10 AnySetup *Duplex\n"
         "*DefaultDuplex: None\n*Duplex None/Off: \"<</Duplex false>>setpagedevice\"\n"
         "*Duplex DuplexNoTumble/Long Edge: \"<</Duplex true/Tumble false>>setpagedevice\"\n"
         "*Duplex DuplexTumble/Short Edge: \"<</Duplex true/Tumble true>>setpagedevice\"\n"
         "*CloseUI: *Duplex\n";
  }
  p += "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";
  return p;
}

class CupsServer {
public:
  CupsServer() {
    if (::access(kCupsd, X_OK) != 0) {
      error_ = std::string(kCupsd) + " is not installed";
      return;
    }
    root_ = dir_.path();
    // Filters run as the lp user, which must reach the spool and the PPDs.
    ::chmod(root_.c_str(), 0755);
    for (const char* sub :
         {"serverroot", "spool", "spool/tmp", "cache", "state", "log", "run", "home", "out"}) {
      std::filesystem::create_directories(root_ + "/" + sub);
      ::chmod((root_ + "/" + sub).c_str(), 0755);
    }
    ::chmod((root_ + "/out").c_str(), 0777);
    socket_ = root_ + "/run/cups.sock";
    base::testing::write_file(
        root_ + "/cups-files.conf",
        "ServerRoot " + root_ + "/serverroot\nRequestRoot " + root_ + "/spool\nTempDir " + root_ +
            "/spool/tmp\nCacheDir " + root_ + "/cache\nStateDir " + root_ + "/state\nAccessLog " +
            root_ + "/log/access_log\nErrorLog " + root_ + "/log/error_log\nPageLog " + root_ +
            "/log/page_log\nPrintcap " + root_ + "/run/printcap\nFileDevice Yes\n");
    base::testing::write_file(root_ + "/cupsd.conf",
                              "Listen " + socket_ +
                                  "\nLogLevel info\nBrowsing No\nWebInterface No\n"
                                  "PageLogFormat %j|%{job-name}|%{media}|%{sides}|"
                                  "%{orientation-requested}|%{copies}|%{print-scaling}\n"
                                  "DefaultAuthType None\nPreserveJobFiles Yes\n"
                                  "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                  "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n"
                                  "</Policy>\n");
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    ::setenv("CUPS_SERVERROOT", (root_ + "/serverroot").c_str(), 1);
    ::setenv("HOME", (root_ + "/home").c_str(), 1);

    pid_ = ::fork();
    if (pid_ == 0) {
      const std::string log = root_ + "/log/cupsd.out";
      std::freopen(log.c_str(), "w", stdout);
      std::freopen(log.c_str(), "a", stderr);
      ::execl(kCupsd, "cupsd", "-f", "-c", (root_ + "/cupsd.conf").c_str(), "-s",
              (root_ + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    if (pid_ < 0 || !wait_for_socket()) {
      error_ = "cupsd did not start: " + base::testing::read_text(root_ + "/log/cupsd.out") +
               base::testing::read_text(root_ + "/log/error_log");
    }
  }
  ~CupsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  CupsServer(const CupsServer&) = delete;
  CupsServer& operator=(const CupsServer&) = delete;

  bool running() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& root() const { return root_; }
  // The file a queue's device writes.
  std::string output_of(const std::string& queue) const { return root_ + "/out/" + queue + ".pdf"; }
  // The document of job `id` as the server spooled it.
  std::string spooled(int id) const {
    char name[32];
    std::snprintf(name, sizeof name, "/spool/d%05d-001", id);
    return root_ + name;
  }

  // Adds the queue; what lpadmin said when it failed.
  std::string add_queue(const QueueSpec& q) const {
    const std::string ppd = root_ + "/" + q.name + ".ppd";
    base::testing::write_file(ppd, ppd_for(q));
    const auto r = base::testing::run_command("lpadmin -p '" + q.name + "' -E -v 'file://" +
                                              output_of(q.name) + "' -P '" + ppd + "' 2>&1");
    return r.status == 0 ? std::string() : r.output;
  }

  // The lines of the page log: "job|job-name|media|sides|orientation|copies|
  // print-scaling" for each finished job, as the server took its options.
  std::string page_log() const { return base::testing::read_text(root_ + "/log/page_log"); }

  // Waits until no job of the server is pending or processing.
  bool wait_idle() const {
    for (int i = 0; i < 400; ++i) {
      const auto r = base::testing::run_command("lpstat -o 2>/dev/null");
      if (r.status == 0 && r.output.empty()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

private:
  static constexpr const char* kCupsd = "/usr/sbin/cupsd";

  bool wait_for_socket() {
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1; // it exited
        return false;
      }
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      ::close(fd);
      if (up) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  base::testing::TempDir dir_;
  std::string root_;
  std::string socket_;
  std::string error_;
  pid_t pid_ = -1;
};

} // namespace print_testing
