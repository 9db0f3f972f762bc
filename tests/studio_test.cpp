// End-to-end tests of `Liverykit studio`: the studio runs as a process of
// its own on a folder inside a scratch folder, and the tests speak HTTP to
// it through Boost.Beast's client, as a browser or another local program
// would; what it writes is read from disk.

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_runner.h"
#include "tests/skin_builder.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDirectory;
using testing_support::Signal;

const std::string KitPath = LIVERYKIT_PATH;
const std::string PressPath = LIVERYPRESS_PATH;
constexpr auto Deadline = std::chrono::seconds(10);

bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + Deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Every file in a folder and below, with its bytes: what the studio must
// leave as it was when it refuses a request.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    files[name] = entry.is_regular_file() ? ReadFile(entry.path().string()).value_or("?") : "/";
  }
  return files;
}

// The peak of the process's resident memory (VmHWM), in KiB.
long PeakMemoryKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

struct Answer {
  int Status = 0;  // 0: no answer (the connection was closed)
  std::string Body;
  std::map<std::string, std::string> Fields;
};

struct Studio {
  int Pid = 0;
  std::string Address;  // as printed
  unsigned short Port = 0;
  std::string Token;
  std::string Host() const { return "127.0.0.1:" + std::to_string(Port); }
  std::string Origin() const { return "http://" + Host(); }
};

// One request on a connection of its own.
Answer Request(const Studio& studio, http::verb method, const std::string& target,
               const std::vector<std::pair<std::string, std::string>>& fields,
               const std::string& body = "") {
  asio::io_context io;
  tcp::socket socket(io);
  beast::error_code error;
  socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), studio.Port), error);
  if (error) {
    ADD_FAILURE() << "cannot connect: " << error.message();
    return {};
  }
  http::request<http::string_body> request(method, target, 11);
  request.set(http::field::host, studio.Host());
  for (const auto& [name, value] : fields) {
    request.set(name, value);
  }
  request.body() = body;
  if (!body.empty() || method == http::verb::put || method == http::verb::post) {
    request.prepare_payload();
  }
  http::write(socket, request, error);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> response;
  response.body_limit(64 << 20);
  http::read(socket, buffer, response, error);
  if (error) {
    return {};
  }
  Answer answer{static_cast<int>(response.get().result_int()), response.get().body(), {}};
  for (const auto& field : response.get()) {
    answer.Fields[std::string(field.name_string())] = std::string(field.value());
  }
  return answer;
}

// The token's header, and for a change the page's own Origin.
std::vector<std::pair<std::string, std::string>> Own(const Studio& studio, bool change = false) {
  std::vector<std::pair<std::string, std::string>> fields = {{"X-Studio-Token", studio.Token}};
  if (change) {
    fields.emplace_back("Origin", studio.Origin());
  }
  return fields;
}

std::string BluePath(const std::string& name) {
  return std::string(EXAMPLES_DIR) + "/blue/" + name;
}

class StudioTest : public testing::Test {
 protected:
  StudioTest() { std::filesystem::create_directory(folder); }

  // Starts the studio on the folder, runs `scenario` with it, then asks it
  // to stop with SIGTERM.
  RunResult Run(const std::function<void(const Studio&)>& scenario,
                std::vector<std::string> extra = {}) {
    RunOptions options;
    options.workingDirectory = parent.path();
    options.whileRunning = [&](int pid) {
      Studio studio;
      studio.Pid = pid;
      // What it prints goes to a file that /proc shows while it runs.
      // (Before the child's exec, its standard output is still the test's
      // own, maybe a pipe, which is not read.)
      const std::string printed = "/proc/" + std::to_string(pid) + "/fd/1";
      const bool started = Eventually([&] {
        std::error_code error;
        if (!std::filesystem::is_regular_file(printed, error)) {
          return false;
        }
        std::ifstream out(printed);
        std::getline(out, studio.Address);
        // (The Windows programs end their lines with CR LF.)
        if (!studio.Address.empty() && studio.Address.back() == '\r') {
          studio.Address.pop_back();
        }
        return studio.Address.find("?token=") != std::string::npos ||
               testing_support::HasEnded(pid);
      });
      if (started && !testing_support::HasEnded(pid)) {
        const std::string prefix = "http://127.0.0.1:";
        EXPECT_EQ(studio.Address.rfind(prefix, 0), 0u) << studio.Address;
        studio.Port = static_cast<unsigned short>(std::stoi(studio.Address.substr(prefix.size())));
        studio.Token = studio.Address.substr(studio.Address.find("?token=") + 7);
        EXPECT_EQ(studio.Token.size(), 32u);
        scenario(studio);
      } else {
        ADD_FAILURE() << "the studio did not print its address";
      }
      // Wine gives a Windows program SIGINT as a Ctrl-C event, and nothing
      // for SIGTERM.
      testing_support::SendSignal(
          pid, testing_support::TestingWindowsPrograms() ? Signal::Interrupt : Signal::Terminate);
      if (!Eventually([pid] { return testing_support::HasEnded(pid); })) {
        ADD_FAILURE() << "the studio did not stop when asked";
        testing_support::SendSignal(pid, Signal::Kill);
      }
    };
    std::vector<std::string> command = {"studio", "--no-open", "--port", "0"};
    command.insert(command.end(), extra.begin(), extra.end());
    command.push_back("skin");
    return RunProgram(KitPath, command, options);
  }

  void CopyExample() {
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR "/blue")) {
      if (entry.path().extension() != ".py") {
        std::filesystem::copy(entry.path(), folder + "/" + entry.path().filename().string());
      }
    }
  }

  // What Liverypress writes for the folder's configuration as it is now.
  std::string Compiled(const std::string& config = "blue.txt") {
    RunOptions options;
    options.workingDirectory = folder;
    const RunResult run = RunProgram(PressPath, {config, parent / "expected"}, options);
    EXPECT_EQ(run.out, "");
    std::optional<std::string> skin = ReadFile(parent / "expected.qbsk");
    std::filesystem::remove(parent / "expected.qbsk");
    return skin.value_or("");
  }

  // The studio ended as asked, leaving nothing behind it: no address file,
  // no temporary file, nothing beside the folder.
  void ExpectEndedClean(const RunResult& run) {
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(testing_support::HiddenFiles(folder), std::vector<std::string>{});
    EXPECT_EQ(testing_support::ListDirectory(parent.path()), std::vector<std::string>{"skin"});
  }

  ScratchDirectory parent;
  const std::string folder = parent / "skin";
};

TEST_F(StudioTest, ServesOnlyWithTheToken) {
  CopyExample();
  const RunResult run = Run([this](const Studio& studio) {
    EXPECT_EQ(Request(studio, http::verb::get, "/state", {}).Status, 403);
    EXPECT_EQ(Request(studio, http::verb::get, "/", {}).Status, 403);
    EXPECT_EQ(Request(studio, http::verb::get, "/image/Break", {}).Status, 403);
    EXPECT_EQ(Request(studio, http::verb::get, "/skin", {}).Status, 403);
    EXPECT_EQ(Request(studio, http::verb::get, "/state",
                      {{"X-Studio-Token", std::string(studio.Token).replace(0, 1, "x")}})
                  .Status,
              403);
    EXPECT_EQ(Request(studio, http::verb::get, "/?token=0123", {}).Status, 403);
    // The first address gives the page its cookie; the cookie serves.
    Answer page = Request(studio, http::verb::get, "/?token=" + studio.Token, {});
    EXPECT_EQ(page.Status, 200);
    const std::string cookie = page.Fields["Set-Cookie"];
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos) << cookie;
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos) << cookie;
    EXPECT_NE(page.Fields["Content-Security-Policy"].find("script-src 'self'"), std::string::npos);
    EXPECT_EQ(page.Body.find("<script>"), std::string::npos) << "no inline script";
    Answer state = Request(studio, http::verb::get, "/state",
                           {{"Cookie", cookie.substr(0, cookie.find(';'))}});
    EXPECT_EQ(state.Status, 200);
    EXPECT_NE(state.Body.find("\"MiddleBorder\""), std::string::npos);
    // No answer invites another site to read it.
    for (const Answer* answer : {&page, &state}) {
      for (const auto& [name, value] : answer->Fields) {
        EXPECT_EQ(name.rfind("Access-Control-", 0), std::string::npos) << name;
      }
    }
    EXPECT_EQ(Request(studio, http::verb::get, "/skin", Own(studio)).Body, Compiled());
  });
  ExpectEndedClean(run);
}

TEST_F(StudioTest, RefusesAnotherHost) {
  CopyExample();
  const RunResult run = Run([](const Studio& studio) {
    for (const std::string& host : {std::string("evil.example:") + std::to_string(studio.Port),
                                    std::string("127.0.0.1:1"), std::string("127.0.0.1")}) {
      auto fields = Own(studio);
      fields.emplace_back("Host", host);
      EXPECT_EQ(Request(studio, http::verb::get, "/state", fields).Status, 421) << host;
    }
    auto fields = Own(studio);
    fields.emplace_back("Host", "localhost:" + std::to_string(studio.Port));
    EXPECT_EQ(Request(studio, http::verb::get, "/state", fields).Status, 200);
  });
  ExpectEndedClean(run);
}

TEST_F(StudioTest, RefusesChangesFromAnotherOrigin) {
  const RunResult run = Run([this](const Studio& studio) {
    const auto before = Snapshot(parent.path());
    const std::string png = testing_support::PngBytes(8, 8);
    for (const std::string& origin :
         {std::string("http://127.0.0.1:8000"), std::string("https://evil.example"),
          std::string("null"), std::string()}) {
      auto fields = Own(studio);
      if (!origin.empty()) {
        fields.emplace_back("Origin", origin);
      }
      EXPECT_EQ(Request(studio, http::verb::post, "/begin/example", fields).Status, 403) << origin;
      EXPECT_EQ(Request(studio, http::verb::put, "/description", fields, "x").Status, 403)
          << origin;
      EXPECT_EQ(Request(studio, http::verb::put, "/image/Break", fields, png).Status, 403)
          << origin;
    }
    EXPECT_EQ(Snapshot(parent.path()), before);
  });
  ExpectEndedClean(run);
}

TEST_F(StudioTest, RefusesNamesItDoesNotKnow) {
  CopyExample();
  const RunResult run = Run([this](const Studio& studio) {
    const auto before = Snapshot(parent.path());
    const std::string png = testing_support::PngBytes(8, 8);
    for (const std::string target :
         {"/image/Nothing", "/image/../blue.txt", "/image/%2e%2e%2fblue.txt", "/image/",
          "/image/MiddleBorder/../../x", "/blue.txt", "/../skin/blue.txt", "/image/Break.png",
          "/images/Break"}) {
      const int status = Request(studio, http::verb::put, target, Own(studio, true), png).Status;
      EXPECT_TRUE(status == 404 || status == 405) << target << ": " << status;
    }
    EXPECT_EQ(Request(studio, http::verb::get, "/etc/passwd", Own(studio)).Status, 404);
    EXPECT_EQ(Request(studio, http::verb::get, "/image/Nothing", Own(studio)).Status, 404);
    EXPECT_EQ(Snapshot(parent.path()), before);
  });
  ExpectEndedClean(run);
}

TEST_F(StudioTest, RefusesAnImageOverItsLimitWithoutHoldingIt) {
  CopyExample();
  const RunResult run = Run([this](const Studio& studio) {
    const auto before = Snapshot(parent.path());
    // A length announced beyond the limit is refused from the header.
    auto fields = Own(studio, true);
    fields.emplace_back("Content-Length", std::to_string(1LL << 30));
    {
      asio::io_context io;
      tcp::socket socket(io);
      socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), studio.Port));
      http::request<http::empty_body> request(http::verb::put, "/image/MiddleBorder", 11);
      request.set(http::field::host, studio.Host());
      for (const auto& [name, value] : fields) {
        request.set(name, value);
      }
      http::request_serializer<http::empty_body> header(request);
      http::write_header(socket, header);
      beast::flat_buffer buffer;
      http::response<http::string_body> response;
      http::read(socket, buffer, response);
      EXPECT_EQ(response.result_int(), 413u);
      EXPECT_NE(response.body().find("64 MiB"), std::string::npos) << response.body();
    }
    // A body without a length (chunked) is streamed, and refused once it
    // passes the limit: 80 MiB sent, memory stays far below it.
    {
      asio::io_context io;
      tcp::socket socket(io);
      socket.connect(tcp::endpoint(asio::ip::address_v4::loopback(), studio.Port));
      http::request<http::empty_body> request(http::verb::put, "/image/MiddleBorder", 11);
      request.set(http::field::host, studio.Host());
      for (const auto& [name, value] : Own(studio, true)) {
        request.set(name, value);
      }
      request.chunked(true);
      http::request_serializer<http::empty_body> header(request);
      http::write_header(socket, header);
      const std::string piece(1 << 20, 'x');
      beast::error_code error;
      for (int i = 0; i < 80 && !error; ++i) {
        asio::write(socket, http::make_chunk(asio::buffer(piece)), error);
      }
      if (!error) {
        asio::write(socket, http::make_chunk_last(), error);
      }
      beast::flat_buffer buffer;
      http::response<http::string_body> response;
      http::read(socket, buffer, response, error);
      // The answer may be lost when the studio closes a connection whose
      // bytes it did not read; then the connection is gone.
      if (!error) {
        EXPECT_EQ(response.result_int(), 413u);
      }
    }
    // (Under Wine the process measured would be Wine's.)
    if (!testing_support::TestingWindowsPrograms()) {
      const long peak = PeakMemoryKiB(studio.Pid);
      EXPECT_GT(peak, 0);
      // Below the 64 MiB that a studio holding the body up to its limit
      // would reach, with room for the sanitizers' own memory.
      EXPECT_LT(peak, 48 * 1024) << "the studio held the body";
    }
    EXPECT_TRUE(Eventually([&] { return Snapshot(parent.path()) == before; }));
    EXPECT_EQ(Request(studio, http::verb::get, "/state", Own(studio)).Status, 200);
  });
  ExpectEndedClean(run);
}

// The designer's path: an empty folder, the example, an image dropped on
// MiddleBorder, the description, a damaged image refused: at each step the
// skin is Liverypress's from the configuration the studio wrote.
TEST_F(StudioTest, EditsRebuildTheSkinAsLiverypressWritesIt) {
  const RunResult run = Run([this](const Studio& studio) {
    EXPECT_EQ(Request(studio, http::verb::get, "/skin", Own(studio)).Status, 404);
    EXPECT_EQ(Request(studio, http::verb::put, "/image/Break", Own(studio, true),
                      testing_support::PngBytes(8, 8))
                  .Status,
              422);
    EXPECT_EQ(Request(studio, http::verb::post, "/begin/example", Own(studio, true)).Status, 200);
    EXPECT_EQ(ReadFile(folder + "/blue.txt"), ReadFile(BluePath("blue.txt")));
    EXPECT_EQ(ReadFile(folder + "/middle.png"), ReadFile(BluePath("middle.png")));
    EXPECT_EQ(ReadFile(folder + "/blue.qbsk"), Compiled());
    // A second beginning would write over the first.
    EXPECT_EQ(Request(studio, http::verb::post, "/begin/example", Own(studio, true)).Status, 422);

    const std::string middle = testing_support::PngBytes(4, 64, "a new middle");
    const Answer set =
        Request(studio, http::verb::put, "/image/MiddleBorder", Own(studio, true), middle);
    EXPECT_EQ(set.Status, 200) << set.Body;
    EXPECT_EQ(ReadFile(folder + "/middleborder.png"), middle);
    std::string expected = *ReadFile(BluePath("blue.txt"));
    expected.replace(expected.find("MiddleBorder=middle.png"), 23, "MiddleBorder=middleborder.png");
    EXPECT_EQ(ReadFile(folder + "/blue.txt"), expected);
    EXPECT_EQ(ReadFile(folder + "/blue.qbsk"), Compiled());
    EXPECT_EQ(Request(studio, http::verb::get, "/image/middleborder", Own(studio)).Body, middle);

    EXPECT_EQ(Request(studio, http::verb::put, "/description", Own(studio, true),
                      "Deep blue, by the studio")
                  .Status,
              200);
    expected.replace(expected.find("Blue glass: the example skin of Liverypress"), 43,
                     "Deep blue, by the studio");
    EXPECT_EQ(ReadFile(folder + "/blue.txt"), expected);
    EXPECT_EQ(ReadFile(folder + "/blue.qbsk"), Compiled());
    EXPECT_EQ(
        Request(studio, http::verb::put, "/description", Own(studio, true), "two\nlines").Status,
        422);

    // A damaged PNG changes nothing, and its finding stands at its slot.
    const auto before = Snapshot(parent.path());
    const std::string damaged = middle.substr(0, middle.size() - 20);
    const Answer refused =
        Request(studio, http::verb::put, "/image/Break", Own(studio, true), damaged);
    EXPECT_EQ(refused.Status, 422);
    EXPECT_NE(refused.Body.find("is a damaged PNG"), std::string::npos) << refused.Body;
    EXPECT_EQ(Request(studio, http::verb::put, "/image/Break", Own(studio, true), "GIF89a").Status,
              422);
    EXPECT_EQ(Snapshot(parent.path()), before);
    const std::string state = Request(studio, http::verb::get, "/state", Own(studio)).Body;
    const std::size_t slot = state.find("{\"name\": \"Break\"");
    const std::size_t next = state.find("{\"name\": \"Check\"");
    ASSERT_NE(slot, std::string::npos);
    EXPECT_NE(state.substr(slot, next - slot).find("blue.txt: error: the image 'break.png' is not"),
              std::string::npos)
        << state.substr(slot, next - slot);
  });
  ExpectEndedClean(run);
  EXPECT_EQ(ReadFile(folder + "/blue.qbsk"), Compiled());
}

// Every page that listens hears of a change, and of a file saved by
// another program (written, then renamed into place).
TEST_F(StudioTest, TellsEveryListeningPage) {
  CopyExample();
  const RunResult run = Run([this](const Studio& studio) {
    asio::io_context io;
    std::vector<tcp::socket> pages;
    for (int i = 0; i < 2; ++i) {
      pages.emplace_back(io);
      pages.back().connect(tcp::endpoint(asio::ip::address_v4::loopback(), studio.Port));
      http::request<http::empty_body> request(http::verb::get, "/events", 11);
      request.set(http::field::host, studio.Host());
      request.set("X-Studio-Token", studio.Token);
      http::write(pages.back(), request);
    }
    // What a page has heard so far.
    std::vector<std::string> heard(2);
    const auto hears = [&](std::size_t page, const std::string& text) {
      return Eventually([&] {
        char bytes[4096];
        beast::error_code error;
        while (pages[page].available(error) > 0) {
          heard[page].append(bytes, pages[page].read_some(asio::buffer(bytes), error));
        }
        return heard[page].find(text) != std::string::npos;
      });
    };
    for (std::size_t page = 0; page < 2; ++page) {
      EXPECT_TRUE(hears(page, "text/event-stream"));
      EXPECT_TRUE(hears(page, "\"version\": 1,"));
    }
    EXPECT_EQ(Request(studio, http::verb::put, "/image/Break", Own(studio, true),
                      testing_support::PngBytes(9, 9))
                  .Status,
              200);
    for (std::size_t page = 0; page < 2; ++page) {
      EXPECT_TRUE(hears(page, "\"version\": 2,")) << heard[page];
      EXPECT_TRUE(hears(page, "\"size\": \"9x9\"")) << heard[page];
    }
    testing_support::WriteFile(folder + "/.saving", testing_support::PngBytes(5, 7));
    std::filesystem::rename(folder + "/.saving", folder + "/check.png");
    for (std::size_t page = 0; page < 2; ++page) {
      EXPECT_TRUE(hears(page, "\"size\": \"5x7\"")) << heard[page];
    }
    EXPECT_EQ(ReadFile(folder + "/blue.qbsk"), Compiled());
  });
  ExpectEndedClean(run);
}

// An image that goes from under the studio fails the rebuild: the old skin
// stays, and the page is told why, worded as lint words it at the slot.
TEST_F(StudioTest, AFailedRebuildKeepsTheSkinAndSaysWhy) {
  CopyExample();
  const RunResult run = Run([this](const Studio& studio) {
    const std::optional<std::string> before = ReadFile(folder + "/blue.qbsk");
    ASSERT_TRUE(before);
    std::filesystem::remove(folder + "/close.png");
    std::string state;
    EXPECT_TRUE(Eventually([&] {
      state = Request(studio, http::verb::get, "/state", Own(studio)).Body;
      return state.find("\"failure\": \"the skin was not rebuilt; blue.qbsk is kept") !=
             std::string::npos;
    })) << state;
    const std::size_t slot = state.find("{\"name\": \"Close\"");
    const std::size_t next = state.find("{\"name\": \"OpenFolder\"");
    ASSERT_NE(slot, std::string::npos);
    EXPECT_NE(state.substr(slot, next - slot).find("blue.txt:9: error: cannot open the image "),
              std::string::npos)
        << state.substr(slot, next - slot);
    EXPECT_EQ(ReadFile(folder + "/blue.qbsk"), before);
    // Put back, it rebuilds.
    std::filesystem::copy(BluePath("close.png"), folder + "/close.png");
    EXPECT_TRUE(Eventually([&] {
      return Request(studio, http::verb::get, "/state", Own(studio))
                 .Body.find("\"failure\": \"\"") != std::string::npos;
    }));
    EXPECT_EQ(ReadFile(folder + "/blue.qbsk"), Compiled());
  });
  ExpectEndedClean(run);
}

TEST_F(StudioTest, ASecondStudioOnTheFolderIsRefused) {
  CopyExample();
  const RunResult run = Run([this](const Studio& studio) {
    RunOptions options;
    options.workingDirectory = parent.path();
    const RunResult second = RunProgram(KitPath, {"studio", "--no-open", "skin"}, options);
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "Liverykit: a studio serves skin already, at " + studio.Origin() +
                              "/; nothing was started\n");
  });
  ExpectEndedClean(run);
}

// The Start menu's and the desktop's entry: a folder of the user's that
// may not be there yet is made, and the studio serves it, empty.
TEST_F(StudioTest, CreateMakesTheFolderFirst) {
  std::filesystem::remove(folder);
  const RunResult run = Run(
      [this](const Studio& studio) {
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_EQ(Request(studio, http::verb::get, "/state", Own(studio)).Status, 200);
      },
      {"--create"});
  ExpectEndedClean(run);
  EXPECT_EQ(testing_support::ListDirectory(folder), std::vector<std::string>{});

  // Its parent is not made: a mistyped path fails and leaves nothing.
  RunOptions options;
  options.workingDirectory = parent.path();
  const RunResult refused =
      RunProgram(KitPath, {"studio", "--no-open", "--create", "absent/skin"}, options);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.err.rfind("Liverykit: cannot make the folder absent/skin: ", 0), 0u)
      << refused.err;
  EXPECT_FALSE(std::filesystem::exists(parent / "absent"));
}

TEST_F(StudioTest, AnAddressLeftByAKilledStudioIsTakenOver) {
  CopyExample();
  testing_support::WriteFile(folder + "/.liverykit-studio", "http://127.0.0.1:1/\n1234\n");
  const RunResult run = Run([](const Studio& studio) {
    EXPECT_EQ(Request(studio, http::verb::get, "/state", Own(studio)).Status, 200);
  });
  ExpectEndedClean(run);
}

TEST_F(StudioTest, StopsWhenAskedLeavingNothing) {
  CopyExample();
  const RunResult run = Run([this](const Studio&) {
    EXPECT_TRUE(std::filesystem::exists(folder + "/.liverykit-studio"));
  });
  ExpectEndedClean(run);
  EXPECT_EQ(run.out.substr(0, 17), "http://127.0.0.1:");
}

TEST_F(StudioTest, RefusesAPortInUse) {
  CopyExample();
  const RunResult run = Run([this](const Studio& studio) {
    RunOptions options;
    options.workingDirectory = parent.path();
    std::filesystem::create_directory(parent / "other");
    const RunResult second = RunProgram(
        KitPath, {"studio", "--no-open", "--port", std::to_string(studio.Port), "other"}, options);
    std::filesystem::remove_all(parent / "other");
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_NE(second.err.find("cannot listen on 127.0.0.1:" + std::to_string(studio.Port)),
              std::string::npos)
        << second.err;
  });
  ExpectEndedClean(run);
}

}  // namespace
