#include "kit/studio/server.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "format/StringPrintf.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/studio/access.h"
#include "kit/studio/folder.h"
#include "kit/studio/page.h"
#include "kit/text.h"
#include "platform/browser.h"
#include "platform/output.h"
#include "platform/platform.h"
#include "platform/watch.h"

namespace kit {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Changes that come closer together than this make one rebuild, as under watch.
constexpr int BurstMilliseconds = 100;
// The most bytes of a request's header, and of any body but an image's.
constexpr std::uint32_t HeaderLimit = 16 * 1024;
// The most event messages waiting for one slow page; beyond, it is dropped
// and reconnects, to be sent the state anew.
constexpr std::size_t EventQueueLimit = 8;

void Say(const std::string& line) {
  if (!line.empty()) {
    platform::WriteStandardError(line + std::string(platform::LineBreak));
  }
}

std::string ErrorJson(std::string_view text) {
  return "{\"error\": " + JsonString(text) + "}";
}

class Server;

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, Server& server) : socket_(std::move(socket)), server_(server) {}
  void Start() { ReadHeader(); }
  // Sends the state to a page that listens for events.
  void SendEvent(const std::string& json);

 private:
  void ReadHeader();
  void OnHeader(beast::error_code error);
  void Route();
  void ReadSmallBody(std::function<void(const std::string& body)> then);
  void BeginUpload(skin::SkinElement element);
  void ReadUploadPiece();
  void OnUploadPiece(beast::error_code error);
  void BeginEvents();
  void WriteNextEvent();
  void Respond(http::status status, std::string_view type, std::string body,
               std::vector<std::pair<std::string, std::string>> fields = {});
  void Close();

  tcp::socket socket_;
  Server& server_;
  beast::flat_buffer buffer_{HeaderLimit + 4096};
  std::optional<http::request_parser<http::buffer_body>> header_;
  std::optional<http::request_parser<http::string_body>> small_;
  std::unique_ptr<StudioFolder::Upload> upload_;
  std::vector<char> piece_;
  bool keepAlive_ = false;
  std::deque<std::string> events_;
  bool writingEvent_ = false;
  std::array<char, 64> ignored_{};
};

class Server {
 public:
  Server(asio::io_context& io, StudioFolder& folder, StudioAccess access, std::string instance)
      : acceptor_(io),
        folder_(folder),
        access_(std::move(access)),
        instance_(std::move(instance)) {}

  platform::Status Listen(std::uint16_t port) {
    beast::error_code error;
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    // No SO_REUSEADDR: on Windows it would let another program take the port.
    acceptor_.open(endpoint.protocol(), error);
    if (!error) {
      acceptor_.bind(endpoint, error);
    }
    if (!error) {
      acceptor_.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
      return platform::Error{
          platform::ErrorCode::Other,
          "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + error.message()};
    }
    access_.Port = acceptor_.local_endpoint().port();
    Accept();
    return {};
  }
  const StudioAccess& Access() const { return access_; }
  StudioFolder& Folder() { return folder_; }
  const std::string& Instance() const { return instance_; }

  void Listen(const std::shared_ptr<Session>& session) {
    listeners_.push_back(session);
    session->SendEvent(folder_.StateJson());
  }
  // Tells every page the new state, and the change notification the files
  // to watch now.
  void Changed() {
    {
      const std::lock_guard lock(watchedMutex_);
      watched_ = folder_.WatchedFiles();
      watchedChanged_ = true;
    }
    const std::string state = folder_.StateJson();
    std::vector<std::weak_ptr<Session>> alive;
    for (const std::weak_ptr<Session>& listener : listeners_) {
      if (const std::shared_ptr<Session> session = listener.lock()) {
        session->SendEvent(state);
        alive.push_back(listener);
      }
    }
    listeners_ = std::move(alive);
  }
  void Rebuild() {
    Say(folder_.Rebuild());
    Changed();
  }
  // From the change notification: the files may have been saved by
  // another program.
  void FilesChanged() {
    std::string said;
    if (folder_.RebuildIfChanged(&said)) {
      Say(said);
      Changed();
    }
  }
  // The files to watch, when they changed since the last call.
  std::optional<std::vector<std::string>> TakeWatched() {
    const std::lock_guard lock(watchedMutex_);
    if (!watchedChanged_) {
      return std::nullopt;
    }
    watchedChanged_ = false;
    return watched_;
  }

 private:
  void Accept() {
    acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
      if (!error) {
        std::make_shared<Session>(std::move(socket), *this)->Start();
      }
      if (error != asio::error::operation_aborted) {
        Accept();
      }
    });
  }

  tcp::acceptor acceptor_;
  StudioFolder& folder_;
  StudioAccess access_;
  std::string instance_;
  std::vector<std::weak_ptr<Session>> listeners_;
  std::mutex watchedMutex_;
  std::vector<std::string> watched_;
  bool watchedChanged_ = false;
};

void Session::ReadHeader() {
  header_.emplace();
  header_->header_limit(HeaderLimit);
  // The body's limit depends on where it goes, known once the header is read
  // (Boost 1.74 takes an empty limit for a limit of 0, so none is the most).
  header_->body_limit(std::numeric_limits<std::uint64_t>::max());
  http::async_read_header(
      socket_, buffer_, *header_,
      [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnHeader(error); });
}

void Session::Close() {
  beast::error_code ignored;
  socket_.shutdown(tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
}

void Session::Respond(http::status status, std::string_view type, std::string body,
                      std::vector<std::pair<std::string, std::string>> fields) {
  auto response = std::make_shared<http::response<http::string_body>>(status, 11);
  response->set(http::field::server, "Liverykit studio");
  response->set(http::field::content_type, type);
  response->set(http::field::cache_control, "no-store");
  response->set("X-Content-Type-Options", "nosniff");
  response->set("X-Frame-Options", "DENY");
  response->set("Referrer-Policy", "no-referrer");
  response->set("Content-Security-Policy", StudioPolicy);
  for (auto& [name, value] : fields) {
    response->set(name, value);
  }
  response->body() = std::move(body);
  response->keep_alive(keepAlive_);
  response->prepare_payload();
  http::async_write(socket_, *response,
                    [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                      if (error || !self->keepAlive_) {
                        self->Close();
                        return;
                      }
                      self->ReadHeader();
                    });
}

void Session::OnHeader(beast::error_code error) {
  if (error) {
    if (error == http::error::header_limit) {
      keepAlive_ = false;
      Respond(http::status::request_header_fields_too_large, "text/plain; charset=utf-8",
              "the request's header is too long");
      return;
    }
    Close();
    return;
  }
  const auto& request = header_->get();
  keepAlive_ = request.keep_alive();
  const auto field = [&request](http::field name) {
    const auto found = request.find(name);
    return found == request.end() ? std::string_view() : std::string_view(found->value());
  };
  const auto token = request.find(TokenHeader);
  const RequestFields fields{
      std::string_view(request.method_string()),
      std::string_view(request.target()),
      field(http::field::host),
      field(http::field::origin),
      field(http::field::cookie),
      token == request.end() ? std::string_view() : std::string_view(token->value())};
  // Whether another studio serves the folder: asked by a second one, which
  // has no token. Nothing in the answer is secret.
  const std::string_view path = PathOf(fields.Target);
  const bool askedAlive = path == "/alive" && fields.Method == "GET";
  const std::optional<Refusal> refusal = RefusalOf(fields, server_.Access());
  if (refusal && !(askedAlive && *refusal == Refusal::NoToken)) {
    keepAlive_ = false;
    Respond(*refusal == Refusal::WrongHost ? http::status::misdirected_request
                                           : http::status::forbidden,
            "text/plain; charset=utf-8", std::string(RefusalText(*refusal)));
    return;
  }
  Route();
}

void Session::ReadSmallBody(std::function<void(const std::string& body)> then) {
  small_.emplace(std::move(*header_));
  small_->body_limit(StudioDescriptionLimit);
  http::async_read(
      socket_, buffer_, *small_,
      [self = shared_from_this(), then = std::move(then)](beast::error_code error, std::size_t) {
        if (error == http::error::body_limit) {
          self->keepAlive_ = false;
          self->Respond(http::status::payload_too_large, "application/json",
                        ErrorJson("the text is longer than 1 MiB"));
          return;
        }
        if (error) {
          self->Close();
          return;
        }
        then(self->small_->get().body());
      });
}

void Session::Route() {
  const auto& request = header_->get();
  const std::string target(request.target());
  const std::string_view path = PathOf(target);
  const http::verb method = request.method();
  StudioFolder& folder = server_.Folder();
  const auto json = [this](std::string body) {
    Respond(http::status::ok, "application/json", std::move(body));
  };
  const auto failed = [this](const std::string& text) {
    Respond(http::status::unprocessable_entity, "application/json", ErrorJson(text));
  };
  const auto notFound = [this] {
    keepAlive_ = false;
    Respond(http::status::not_found, "text/plain; charset=utf-8",
            "the studio has nothing of that name");
  };
  const bool hasBody = request.has_content_length() || request.chunked();

  if (path.starts_with("/image/")) {
    const std::optional<skin::SkinElement> element =
        skin::FindSkinElement(path.substr(std::string_view("/image/").size()));
    if (!element) {
      notFound();
      return;
    }
    if (method == http::verb::put) {
      BeginUpload(*element);
      return;
    }
    if (method == http::verb::get && !hasBody) {
      std::optional<std::string> bytes = folder.ElementImage(skin::ElementIndex(*element));
      if (!bytes) {
        notFound();
        return;
      }
      Respond(http::status::ok, "image/png", std::move(*bytes));
      return;
    }
  } else if (method == http::verb::get && !hasBody) {
    if (path == "/") {
      std::vector<std::pair<std::string, std::string>> fields;
      if (!TokenInTarget(target).empty()) {
        fields.emplace_back("Set-Cookie", TokenCookie(server_.Access()));
      }
      Respond(http::status::ok, "text/html; charset=utf-8", std::string(StudioPage),
              std::move(fields));
      return;
    }
    if (path == "/studio.js") {
      Respond(http::status::ok, "text/javascript; charset=utf-8", std::string(StudioScript));
      return;
    }
    if (path == "/favicon.ico") {
      // No icon: the browser asks anyway.
      Respond(http::status::no_content, "image/x-icon", "");
      return;
    }
    if (path == "/studio.css") {
      Respond(http::status::ok, "text/css; charset=utf-8", StudioStyle());
      return;
    }
    if (path == "/state") {
      json(folder.StateJson());
      return;
    }
    if (path == "/alive") {
      Respond(http::status::ok, "text/plain; charset=utf-8", server_.Instance());
      return;
    }
    if (path == "/events") {
      BeginEvents();
      return;
    }
    if (path == "/skin") {
      std::optional<std::string> error;
      FileSource source;
      if (!folder.HasConfiguration() || !source.Open(folder.SkinPath())) {
        notFound();
        return;
      }
      std::string bytes(static_cast<std::size_t>(source.Size()), '\0');
      if (!source.ReadAt(0,
                         std::span(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()))) {
        failed(source.ErrorText());
        return;
      }
      Respond(http::status::ok, "application/octet-stream", std::move(bytes),
              {{"Content-Disposition",
                "attachment; filename=\"" + DisplayBytes(folder.SkinName()) + "\""}});
      return;
    }
  } else if (method == http::verb::put && path == "/description") {
    ReadSmallBody([this, failed, json](const std::string& body) {
      if (const std::optional<std::string> error = server_.Folder().SetDescription(body)) {
        failed(*error);
        return;
      }
      server_.Rebuild();
      json("{\"ok\": true}");
    });
    return;
  } else if (method == http::verb::post && (path == "/begin/example" || path == "/begin/images")) {
    const bool example = path == "/begin/example";
    ReadSmallBody([this, failed, json, example](const std::string&) {
      StudioFolder& folder = server_.Folder();
      if (const std::optional<std::string> error =
              example ? folder.BeginFromExample() : folder.BeginFromImages()) {
        failed(*error);
        return;
      }
      server_.Rebuild();
      json("{\"ok\": true}");
    });
    return;
  }
  if (path == "/" || path == "/state" || path == "/events" || path == "/skin" ||
      path == "/description" || path.starts_with("/begin/") || path.starts_with("/image/") ||
      path == "/studio.js" || path == "/studio.css") {
    keepAlive_ = false;
    Respond(http::status::method_not_allowed, "text/plain; charset=utf-8",
            "that method is not taken here");
    return;
  }
  notFound();
}

void Session::BeginUpload(skin::SkinElement element) {
  const auto& request = header_->get();
  const auto tooLarge = [this] {
    keepAlive_ = false;
    Respond(http::status::payload_too_large, "application/json",
            ErrorJson("the image is larger than 64 MiB; nothing was changed"));
  };
  if (const boost::optional<std::uint64_t> length = header_->content_length();
      length && *length > static_cast<std::uint64_t>(StudioImageLimit)) {
    tooLarge();
    return;
  }
  (void)request;
  upload_ = std::make_unique<StudioFolder::Upload>();
  upload_->Element = element;
  if (const std::optional<std::string> error = server_.Folder().BeginUpload(*upload_)) {
    upload_.reset();
    keepAlive_ = false;
    Respond(http::status::unprocessable_entity, "application/json", ErrorJson(*error));
    return;
  }
  // The header's parser reads the body too, into piece_ a piece at a time.
  header_->body_limit(static_cast<std::uint64_t>(StudioImageLimit));
  piece_.resize(64 * 1024);
  ReadUploadPiece();
}

void Session::ReadUploadPiece() {
  auto& body = header_->get().body();
  body.data = piece_.data();
  body.size = piece_.size();
  http::async_read_some(socket_, buffer_, *header_,
                        [self = shared_from_this()](beast::error_code error, std::size_t) {
                          self->OnUploadPiece(error);
                        });
}

void Session::OnUploadPiece(beast::error_code error) {
  if (error == http::error::need_buffer) {
    error = {};
  }
  if (error) {
    upload_.reset();  // its output is discarded: nothing changed
    if (error == http::error::body_limit) {
      keepAlive_ = false;
      Respond(http::status::payload_too_large, "application/json",
              ErrorJson("the image is larger than 64 MiB; nothing was changed"));
      return;
    }
    Close();
    return;
  }
  const std::size_t got = piece_.size() - header_->get().body().size;
  if (got > 0 && !upload_->WriteFailed) {
    const std::string_view bytes(piece_.data(), got);
    upload_->Size += static_cast<std::int64_t>(got);
    if (!upload_->Image->Write(bytes)) {
      upload_->WriteFailed = true;
    }
    upload_->Check.Add(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), got));
  }
  if (!header_->is_done()) {
    ReadUploadPiece();
    return;
  }
  const std::unique_ptr<StudioFolder::Upload> upload = std::move(upload_);
  const std::optional<std::string> refused = server_.Folder().FinishUpload(*upload);
  if (refused) {
    server_.Changed();
    Respond(http::status::unprocessable_entity, "application/json", ErrorJson(*refused));
    return;
  }
  server_.Rebuild();
  Respond(http::status::ok, "application/json", "{\"ok\": true}");
}

void Session::BeginEvents() {
  auto response = std::make_shared<http::response<http::empty_body>>(http::status::ok, 11);
  response->set(http::field::server, "Liverykit studio");
  response->set(http::field::content_type, "text/event-stream");
  response->set(http::field::cache_control, "no-store");
  response->set("X-Content-Type-Options", "nosniff");
  response->chunked(true);
  auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*response);
  writingEvent_ = true;
  http::async_write_header(
      socket_, *serializer,
      [self = shared_from_this(), response, serializer](beast::error_code error, std::size_t) {
        self->writingEvent_ = false;
        if (error) {
          self->Close();
          return;
        }
        self->server_.Listen(self);
        // The page reads nothing more from here: a read ends when it goes.
        self->socket_.async_read_some(asio::buffer(self->ignored_),
                                      [self](beast::error_code, std::size_t) { self->Close(); });
      });
}

void Session::SendEvent(const std::string& json) {
  if (!socket_.is_open()) {
    return;
  }
  if (events_.size() >= EventQueueLimit) {
    Close();
    return;
  }
  events_.push_back("data: " + json + "\n\n");
  if (!writingEvent_) {
    WriteNextEvent();
  }
}

void Session::WriteNextEvent() {
  if (events_.empty() || !socket_.is_open()) {
    return;
  }
  writingEvent_ = true;
  auto chunk = std::make_shared<std::string>(std::move(events_.front()));
  events_.pop_front();
  asio::async_write(socket_, http::make_chunk(asio::buffer(*chunk)),
                    [self = shared_from_this(), chunk](beast::error_code error, std::size_t) {
                      self->writingEvent_ = false;
                      if (error) {
                        self->Close();
                        return;
                      }
                      self->WriteNextEvent();
                    });
}

// What a studio serving the folder left in it: its address and the number
// that its /alive answers with.
struct LockContent {
  std::string Address;
  std::uint16_t Port = 0;
  std::string Instance;
};

std::optional<LockContent> ReadLock(const std::string& path) {
  platform::Result<platform::File> file = platform::Open(path, platform::OpenMode::Read);
  if (!file) {
    return std::nullopt;
  }
  std::array<unsigned char, 256> bytes{};
  const platform::Result<std::size_t> got = platform::Read(*file, bytes);
  if (!got) {
    return std::nullopt;
  }
  const std::string text(reinterpret_cast<const char*>(bytes.data()), *got);
  const std::size_t feed = text.find('\n');
  const std::string_view prefix = "http://127.0.0.1:";
  if (feed == std::string::npos || !text.starts_with(prefix)) {
    return std::nullopt;
  }
  LockContent lock;
  lock.Address = text.substr(0, feed);
  lock.Port = static_cast<std::uint16_t>(std::atoi(lock.Address.c_str() + prefix.size()));
  const std::string rest = text.substr(feed + 1);
  lock.Instance = rest.substr(0, rest.find('\n'));
  return lock;
}

// Whether a studio answers at the lock's address as the one that wrote it.
bool StudioAnswers(const LockContent& lock) {
  if (lock.Port == 0) {
    return false;
  }
  asio::io_context io;
  beast::tcp_stream stream(io);
  stream.expires_after(std::chrono::seconds(2));
  bool answered = false;
  http::request<http::empty_body> request(http::verb::get, "/alive", 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(lock.Port));
  request.keep_alive(false);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  stream.async_connect(
      tcp::endpoint(asio::ip::address_v4::loopback(), lock.Port), [&](beast::error_code error) {
        if (error) {
          return;
        }
        http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
          if (error) {
            return;
          }
          http::async_read(stream, buffer, response, [&](beast::error_code error, std::size_t) {
            answered =
                !error && response.result() == http::status::ok && response.body() == lock.Instance;
          });
        });
      });
  io.run();
  return answered;
}

platform::Status WriteLock(const std::string& path, const std::string& content) {
  platform::Output output(path, platform::Links::Replace);
  if (output.error() || !output.Write(content) || !output.Commit()) {
    return Failure(OutputErrorText(output));
  }
  return {};
}

}  // namespace

int RunStudio(const StudioSettings& settings, BufferedWriter& out) {
  StudioFolder folder(settings.Folder);
  if (const platform::Status located = folder.Locate(); !located) {
    ReportError(located.error().Text);
    return ExitFailure;
  }
  const std::string lockPath = settings.Folder + "/" + std::string(StudioLockName);
  if (const std::optional<LockContent> lock = ReadLock(lockPath); lock && StudioAnswers(*lock)) {
    ReportError("a studio serves " + DisplayBytes(settings.Folder) + " already, at " +
                lock->Address + "; nothing was started");
    return ExitFailure;
  }
  std::vector<std::string> removed = platform::RemoveAbandonedTemporaries(
      std::vector{folder.HasConfiguration() ? folder.SkinPath() : lockPath});
  ReportRemovedTemporaries(removed);
  // Before any thread starts, so that every thread has the stop signals held.
  if (const platform::Status caught = platform::CatchStopRequests(); !caught) {
    ReportError("cannot wait for Ctrl-C: " + caught.error().Text);
    return ExitFailure;
  }
  asio::io_context io(1);
  const std::string instance = NewToken();
  Server server(io, folder, StudioAccess{0, NewToken()}, instance);
  if (const platform::Status listening = server.Listen(settings.Port.value_or(0)); !listening) {
    ReportError(listening.error().Text + "; nothing was started");
    return ExitFailure;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.Access().Port);
  if (const platform::Status locked = WriteLock(lockPath, origin + "/\n" + instance + "\n");
      !locked) {
    ReportError(locked.error().Text + "; nothing was started");
    return ExitFailure;
  }
  // A closed console window ends the process at once: the address goes too.
  platform::RemoveOnInterrupt(lockPath);
  server.Rebuild();
  const std::string address = origin + "/?token=" + server.Access().Token;
  out.Write(address + "\n");
  if (!out.Flush()) {
    ReportError("cannot write to standard output: " + out.ErrorText());
  }
  Say("serving " + DisplayBytes(settings.Folder) + " at " + origin + "/; Ctrl-C ends the studio");
  if (settings.OpenBrowser) {
    if (const platform::Status opened = platform::OpenInBrowser(address); !opened) {
      ReportError("cannot open the browser: " + opened.error().Text +
                  "; open the address above in one");
    }
  }

  // The change notification waits on a thread of its own, beside the stop
  // requests, and hands what it sees to the server's one thread.
  std::atomic<bool> serving = true;
  std::thread waiter([&] {
    platform::ChangeWatcher watcher;
    bool watching = false;
    while (serving) {
      if (std::optional<std::vector<std::string>> files = server.TakeWatched()) {
        watching = !files->empty();
        watcher.Watch(*files);
        // What changed between the rebuild and the start of this watch is
        // caught by comparing the files with those the rebuild read.
        asio::post(io, [&server] { server.FilesChanged(); });
      }
      platform::WaitOutcome outcome = watching ? watcher.Wait(500)
                                      : platform::WaitForStopRequest(500)
                                          ? platform::WaitOutcome::StopRequested
                                          : platform::WaitOutcome::TimedOut;
      while (outcome == platform::WaitOutcome::Changes) {
        outcome = watcher.Wait(BurstMilliseconds);
        if (outcome == platform::WaitOutcome::TimedOut) {
          asio::post(io, [&server] { server.FilesChanged(); });
        }
      }
      if (outcome == platform::WaitOutcome::StopRequested) {
        asio::post(io, [&io] { io.stop(); });
        return;
      }
    }
  });
  io.run();
  serving = false;
  waiter.join();
  platform::KeepOnInterrupt(lockPath);
  if (const platform::Status deleted = platform::DeleteName(lockPath); !deleted) {
    ReportError("cannot remove " + DisplayBytes(lockPath) + ": " + deleted.error().Text);
  }
  return ExitSuccess;
}

}  // namespace kit
