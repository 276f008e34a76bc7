// The HTTPS client against loopback servers: trust through a CA made at
// test time (and refusal without it), the user agent, the body rules with
// their caps applied while receiving, and time-outs that end a request to a
// server that never answers, answers late or sends without end.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <string>

#include "agent-core/http_client.h"
#include "agent-core/log.h"
#include "agent-core/testing/loopback.h"

namespace {

using namespace std::chrono_literals;
using agent_core::BodyRule;
using agent_core::HttpResponse;
using agent_core::testing::LoopbackServer;
using agent_core::testing::RawServer;
using agent_core::testing::ScopedSettings;
using agent_core::testing::TestCa;
using Clock = std::chrono::steady_clock;

BodyRule keep_64k(long) {
  return {.max_bytes = 65536, .longer_is_error = true};
}
BodyRule cut_at_1k(long) {
  return {.max_bytes = 1024, .longer_is_error = false};
}
BodyRule skip_body(long) {
  return {};
}

class HttpClientTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ca_ = new TestCa; }
  static void TearDownTestSuite() {
    delete ca_;
    ca_ = nullptr;
  }
  void SetUp() override {
    agent_core::Settings s = agent_core::settings();
    s.ca_file = ca_->ca_pem().string();
    s.connect_timeout = 1000ms;
    settings_.emplace(s);
  }
  // A GET through a new client with the given request time-out.
  static std::expected<HttpResponse, std::string> get(const std::string& url,
                                                      agent_core::BodyRuleFor rule,
                                                      std::chrono::milliseconds timeout = 2000ms) {
    auto client = agent_core::http_client(timeout);
    if (!client) {
      return std::unexpected("client: " + client.error());
    }
    return client->get(url, {{"Cache-Control", "no-cache"}}, rule);
  }

  static TestCa* ca_;
  std::optional<ScopedSettings> settings_;
};
TestCa* HttpClientTest::ca_ = nullptr;

// An endless body, 16 KiB a chunk, counting what went out.
void serve_endless(httplib::Server& server, int status, std::atomic<std::size_t>* sent) {
  server.Get("/endless", [status, sent](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_chunked_content_provider("application/json",
                                     [sent](std::size_t, httplib::DataSink& sink) {
                                       static const std::string chunk(16384, ' ');
                                       if (!sink.write(chunk.data(), chunk.size())) {
                                         return false;
                                       }
                                       *sent += chunk.size();
                                       return true;
                                     });
  });
}

TEST_F(HttpClientTest, HttpsWithTheTestCaAndItsRefusalWithoutIt) {
  LoopbackServer server(*ca_);
  std::string agent, cache;
  server.server().Get("/x", [&](const httplib::Request& req, httplib::Response& res) {
    agent = req.get_header_value("User-Agent");
    cache = req.get_header_value("Cache-Control");
    res.set_content("merhaba", "text/plain");
  });
  server.start();
  auto r = get(server.origin() + "/x", &keep_64k);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "merhaba");
  EXPECT_FALSE(r->body_error);
  EXPECT_EQ(agent, "norvak-agent/1.0.0-rc.36");
  EXPECT_EQ(cache, "no-cache");

  // The system store does not know the test CA: the peer is refused.
  agent_core::Settings s = agent_core::settings();
  s.ca_file.clear();
  ScopedSettings system_store(s);
  auto refused = get(server.origin() + "/x", &keep_64k);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("SSL"), std::string::npos) << refused.error();
}

TEST_F(HttpClientTest, BodyRules) {
  LoopbackServer server;
  std::atomic<std::size_t> sent{0};
  serve_endless(server.server(), 200, &sent);
  server.server().Get("/small", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(std::string(5000, 'e'), "text/plain");
  });
  server.start();

  // Endless, capped with an error: ends at once, with at most the cap kept.
  const auto start = Clock::now();
  auto capped = get(server.origin() + "/endless", &keep_64k, 5000ms);
  EXPECT_LT(Clock::now() - start, 2s);
  ASSERT_TRUE(capped) << capped.error();
  EXPECT_EQ(capped->status, 200);
  ASSERT_TRUE(capped->body_error);
  EXPECT_EQ(*capped->body_error, "yanıt gövdesi 65536 bayt sınırını aşıyor");
  EXPECT_LE(capped->body.size(), 65536u);

  // Endless, not read at all: the answer ends at its headers.
  auto skipped = get(server.origin() + "/endless", &skip_body, 5000ms);
  ASSERT_TRUE(skipped) << skipped.error();
  EXPECT_EQ(skipped->status, 200);
  EXPECT_TRUE(skipped->body.empty());
  EXPECT_FALSE(skipped->body_error);

  // Cut: exactly the cap is kept, no error.
  auto cut = get(server.origin() + "/small", &cut_at_1k);
  ASSERT_TRUE(cut) << cut.error();
  EXPECT_EQ(cut->status, 404);
  EXPECT_EQ(cut->body, std::string(1024, 'e'));
  EXPECT_FALSE(cut->body_error);
}

TEST_F(HttpClientTest, TimeOutsEndEveryRequest) {
  RawServer silent(RawServer::Mode::silent);
  auto start = Clock::now();
  auto never = get(silent.origin() + "/x", &keep_64k, 300ms);
  auto took = Clock::now() - start;
  ASSERT_FALSE(never);
  EXPECT_NE(never.error().find("Timeout"), std::string::npos) << never.error();
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 1500ms);

  // Headers without end: refused at the header cap, long before the time-out.
  RawServer flood(RawServer::Mode::endless_headers);
  start = Clock::now();
  auto headers = get(flood.origin() + "/x", &keep_64k, 5000ms);
  ASSERT_FALSE(headers);
  EXPECT_EQ(headers.error(), "yanıt başlıkları 65536 bayt sınırını aşıyor");
  EXPECT_LT(Clock::now() - start, 2s);

  // An answer that starts late.
  std::mutex mutex; // outlives the server, whose handler may still hold it
  std::condition_variable released;
  bool release = false;
  LoopbackServer server;
  server.server().Get("/late", [&](const httplib::Request&, httplib::Response& res) {
    std::unique_lock lock(mutex);
    released.wait_for(lock, 5s, [&] { return release; });
    res.set_content("late", "text/plain");
  });
  server.start();
  start = Clock::now();
  auto late = get(server.origin() + "/late", &keep_64k, 300ms);
  took = Clock::now() - start;
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  released.notify_all();
  ASSERT_FALSE(late);
  EXPECT_NE(late.error().find("Timeout"), std::string::npos) << late.error();
  EXPECT_LT(took, 1500ms);

  // A body that flows without end but slower than the time-out allows is
  // ended by the time-out with the status already known.
  std::atomic<std::size_t> sent{0};
  LoopbackServer trickle;
  trickle.server().Get("/trickle", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
      std::this_thread::sleep_for(50ms);
      sent += 1;
      return sink.write("x", 1);
    });
  });
  trickle.start();
  start = Clock::now();
  auto slow = get(trickle.origin() + "/trickle", &keep_64k, 300ms);
  took = Clock::now() - start;
  ASSERT_TRUE(slow) << slow.error();
  ASSERT_TRUE(slow->body_error);
  EXPECT_NE(slow->body_error->find("Timeout"), std::string::npos) << *slow->body_error;
  EXPECT_LT(took, 1500ms);
}

TEST_F(HttpClientTest, FailureTextsHoldNoQueryAndNoSecret) {
  // A port nobody listens on.
  int port = 0;
  {
    RawServer closed(RawServer::Mode::silent);
    port = std::stoi(closed.origin().substr(closed.origin().rfind(':') + 1));
  }
  const std::string secret = "AIzaTestKey_0123456789abcdefghijklmnopq";
  agent_core::add_log_secret(secret);
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/commit?key=" + secret;
  auto client = agent_core::http_client(1000ms);
  ASSERT_TRUE(client);
  auto r = client->post_json(url, "{}", &keep_64k);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().find(secret), std::string::npos) << r.error();
  EXPECT_EQ(r.error().find("key="), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("onnect"), std::string::npos) << r.error();
  agent_core::remove_log_secret(secret);
}

} // namespace
