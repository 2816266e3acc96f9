// The updater against an HTTPS server of the test's own on 127.0.0.1, with a throwaway certificate
// and signing key made here: a newer version is offered, a correctly signed file is installed over
// the program and the app restarts; a badly signed or unsigned download installs nothing; the
// pending update follows the commands' rules.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sodium.h>

#include <boost/json.hpp>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/store/temp_dir.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/shell/updater/minisign.hpp"
#include "ruk/shell/updater/update_commands.hpp"
#include "ruk/shell/updater/updater.hpp"

namespace ruk::shell::updater {
namespace {

using store::testing::TempDir;

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A self-signed certificate for 127.0.0.1, and its key, as PEM files.
void make_certificate(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_EC_gen("P-256");
  X509* x509 = X509_new();
  X509_set_version(x509, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
  X509_gmtime_adj(X509_getm_notBefore(x509), -60);
  X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
  X509_set_pubkey(x509, pkey);
  X509_NAME* name = X509_get_subject_name(x509);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(x509, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x509, x509, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(x509, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(x509, pkey, EVP_sha256());
  FILE* out = std::fopen(cert.c_str(), "w");
  PEM_write_X509(out, x509);
  std::fclose(out);
  out = std::fopen(key.c_str(), "w");
  PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
  X509_free(x509);
  EVP_PKEY_free(pkey);
}

// A minisign key pair: the public key file's Base64, and signing of files in either form.
struct SigningKey {
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
  std::array<std::uint8_t, 8> id{};

  SigningKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk.data(), sk.data());
    randombytes_buf(id.data(), id.size());
  }

  std::string public_key_base64() const {
    std::string record = "Ed";
    record.append(reinterpret_cast<const char*>(id.data()), 8);
    record.append(reinterpret_cast<const char*>(pk.data()), pk.size());
    return base64_encode("untrusted comment: minisign public key\n" + base64_encode(record) + "\n");
  }

  std::string sign(std::string_view file, bool prehash = true, std::string comment = "timestamp:1 file:ruk") const {
    std::array<std::uint8_t, crypto_sign_BYTES> sig{};
    if (prehash) {
      std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const std::uint8_t*>(file.data()), file.size(),
                         nullptr, 0);
      crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk.data());
    } else {
      crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), sk.data());
    }
    std::string record = prehash ? "ED" : "Ed";
    record.append(reinterpret_cast<const char*>(id.data()), 8);
    record.append(reinterpret_cast<const char*>(sig.data()), sig.size());
    std::string global_input(reinterpret_cast<const char*>(sig.data()), sig.size());
    global_input += comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const std::uint8_t*>(global_input.data()),
                         global_input.size(), sk.data());
    return base64_encode("untrusted comment: signature from minisign secret key\n" + base64_encode(record) +
                         "\ntrusted comment: " + comment + "\n" +
                         base64_encode(std::span<const std::uint8_t>(global)) + "\n");
  }
};

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Minisign, ChecksKeyIdSignatureAndTrustedComment) {
  SigningKey key, other;
  auto parsed = parse_minisign_public_key(key.public_key_base64());
  ASSERT_TRUE(parsed) << parsed.error();
  const std::string file = "the new program";
  EXPECT_EQ(verify_minisign(*parsed, key.sign(file), bytes(file)).value(), "timestamp:1 file:ruk");
  EXPECT_TRUE(verify_minisign(*parsed, key.sign(file, false), bytes(file)));

  // The same signature with its trusted comment changed.
  auto forged_comment = *base64_decode(key.sign(file));
  std::string text(forged_comment.begin(), forged_comment.end());
  text.replace(text.find("file:ruk"), 8, "file:evil");
  struct Case {
    std::string signature;
    std::string data;
    std::string error;
  };
  const Case cases[] = {
      {key.sign(file), "the new program!", "the update's signature does not match its file"},
      {other.sign(file), file, "the update was signed with another key"},
      {text, file, "the update signature's trusted comment does not match"},
      {"", file, "the update signature is not a minisign signature"},
      {base64_encode("untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n"), file,
       "the update signature is not a minisign signature"},
  };
  for (const auto& c : cases) {
    auto verified = verify_minisign(*parsed, c.signature, bytes(c.data));
    ASSERT_FALSE(verified) << c.error;
    EXPECT_EQ(verified.error(), c.error);
  }
  EXPECT_FALSE(parse_minisign_public_key("not a key"));
}

TEST(UpdateManifest, FindsThePlatformsDownload) {
  struct Case {
    std::string json;
    std::string outcome;  // the url, or the error
  };
  const Case cases[] = {
      {R"({"version":"15.0.0","platforms":{"linux-x86_64":{"url":"https://h/a","signature":"s"}}})", "https://h/a"},
      {R"({"version":"v15.0.0","url":"https://h/top","signature":"s"})", "https://h/top"},
      {R"({"version":"15.0.0","platforms":{"darwin-x86_64":{"url":"https://h/a","signature":"s"}}})",
       "the platform `linux-x86_64` was not found on the updater response"},
      {R"({"version":"15.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
       "the `url` field was not set on the updater response"},
      {R"({"version":"15.0.0","url":"https://h/top"})", "the `signature` field was not set on the updater response"},
      {R"({"url":"https://h/top","signature":"s"})", "the `version` field was not set on the updater response"},
      {R"({"version":"soon","url":"https://h/top","signature":"s"})", "the offered version soon is not a semantic version"},
      {"[]", "the update manifest is not a JSON object"},
  };
  for (const auto& c : cases) {
    auto update = parse_update_manifest(c.json, kPlatform);
    EXPECT_EQ(update ? update->url : update.error(), c.outcome) << c.json;
  }
}

// The update server: the manifest and the files it names, all changeable by the test.
class UpdateServer {
 public:
  explicit UpdateServer(const TempDir& dir)
      : cert_(dir.path() / "cert.pem"), key_(dir.path() / "key.pem"), made_((make_certificate(cert_, key_), true)),
        server_(cert_.c_str(), key_.c_str()) {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      auto found = files_.find(request.path);
      if (found == files_.end()) {
        response.status = 404;
        return;
      }
      response.set_content(found->second, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Stopping a server whose loop has not started yet would not stop it.
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~UpdateServer() {
    server_.stop();
    thread_.join();
  }
  void put(std::string path, std::string body) {
    std::lock_guard lock(mutex_);
    files_[std::move(path)] = std::move(body);
  }
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path);
  }
  std::string host() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string ca_file() const { return cert_.string(); }

 private:
  std::filesystem::path cert_, key_;
  bool made_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
};

struct UpdaterWorld {
  TempDir dir;
  UpdateServer server{dir};
  SigningKey key;
  std::filesystem::path program = dir.path() / "bin" / "ruk";
  int restarts = 0;

  UpdaterWorld() {
    std::filesystem::create_directories(program.parent_path());
    write(program, "the running program");
  }

  UpdaterConfig config() const {
    UpdaterConfig c;
    c.host = server.host();
    c.public_key = key.public_key_base64();
    c.current_version = "14.21.0";
    c.target = program;
    c.ca_file = server.ca_file();
    return c;
  }

  void offer(std::string_view version, std::string_view file, std::optional<std::string> signature) {
    boost::json::object entry{{"url", server.host() + "/downloads/ruk-" + std::string(version)}};
    if (signature) entry["signature"] = *signature;
    server.put("/downloads/latest.json",
               boost::json::serialize(boost::json::object{
                   {"version", version}, {"pub_date", "2025-01-01T00:00:00Z"}, {"platforms", {{"linux-x86_64", entry}}}}));
    server.put("/downloads/ruk-" + std::string(version), std::string(file));
  }

  UpdateCommands commands() {
    return UpdateCommands([c = config()]() -> Result<std::shared_ptr<Updater>, std::string> {
      return RUK_TRY(HttpsUpdater::build(c));
    }, [this] { ++restarts; });
  }
};

TEST(Updater, InstallsACorrectlySignedNewerVersionAndRestarts) {
  UpdaterWorld world;
  auto commands = world.commands();
  world.offer("14.21.0", "same", world.key.sign("same"));
  EXPECT_EQ(commands.update_check().value(), nullptr);

  world.offer("14.22.0", "the new program", world.key.sign("the new program"));
  EXPECT_EQ(boost::json::serialize(commands.update_check().value()), R"({"version":"14.22.0"})");
  auto installed = commands.update_install();
  EXPECT_EQ(installed.error(), "the app could not restart itself");  // the test's restart returns
  EXPECT_EQ(world.restarts, 1);
  EXPECT_EQ(read(world.program), "the new program");
  EXPECT_TRUE(std::filesystem::status(world.program).permissions() == std::filesystem::perms(0755));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(world.program.parent_path()), {}), 1);
  EXPECT_EQ(commands.update_install().error(), kNoPendingUpdate);
}

// Nothing is installed unless the signature holds, and a refused update is gone for good.
TEST(Updater, RefusesBadlySignedAndUnsignedDownloads) {
  SigningKey stranger;
  struct Case {
    std::string name;
    std::function<std::optional<std::string>(const SigningKey& ours)> signature;
    std::string check_error;  // empty when the check offers the update
    std::string install_error;
  };
  const std::string file = "a tampered program";
  const Case cases[] = {
      {"another key", [&](const SigningKey&) { return stranger.sign(file); }, "", "the update was signed with another key"},
      {"another file", [](const SigningKey& ours) { return ours.sign("the reviewed program"); }, "",
       "the update's signature does not match its file"},
      {"garbage", [](const SigningKey&) { return "bm90IGEgc2lnbmF0dXJl"; }, "",
       "the update signature is not a minisign signature"},
      {"unsigned", [](const SigningKey&) { return std::nullopt; },
       "the `signature` field was not set on the updater response", ""},
  };
  for (const auto& c : cases) {
    UpdaterWorld world;
    auto commands = world.commands();
    world.offer("15.0.0", file, c.signature(world.key));
    auto checked = commands.update_check();
    if (!c.check_error.empty()) {
      EXPECT_EQ(checked.error(), c.check_error) << c.name;
    } else {
      ASSERT_TRUE(checked) << c.name << ": " << checked.error();
      EXPECT_EQ(commands.update_install().error(), c.install_error) << c.name;
    }
    EXPECT_EQ(read(world.program), "the running program") << c.name;
    EXPECT_EQ(world.restarts, 0);
    EXPECT_EQ(commands.update_install().error(), kNoPendingUpdate) << c.name;
  }
  // The same file signed by the right key, in the other form, is a different matter.
  UpdaterWorld world;
  world.offer("15.0.0", file, world.key.sign(file, false));
  auto commands = world.commands();
  ASSERT_TRUE(commands.update_check());
  (void)commands.update_install();
  EXPECT_EQ(read(world.program), file);
}

TEST(Updater, FailuresKeepOrDropThePendingUpdateAsTheCommandsSay) {
  UpdaterWorld world;
  auto commands = world.commands();
  EXPECT_EQ(commands.update_install().error(), kNoPendingUpdate);

  world.offer("15.0.0", "new", world.key.sign("new"));
  ASSERT_TRUE(commands.update_check());
  world.server.remove("/downloads/latest.json");
  EXPECT_EQ(commands.update_check().error(), "the update server answered with status: 404 Not Found");
  EXPECT_EQ(commands.pending_version(), "15.0.0");  // a failed check keeps what an earlier one found

  world.server.remove("/downloads/ruk-15.0.0");
  EXPECT_EQ(commands.update_install().error(), "Download request failed with status: 404 Not Found");
  EXPECT_EQ(commands.update_install().error(), kNoPendingUpdate);

  world.offer("15.0.0", "new", world.key.sign("new"));
  ASSERT_TRUE(commands.update_check());
  world.offer("14.0.0", "old", world.key.sign("old"));
  EXPECT_EQ(commands.update_check().value(), nullptr);  // no update now: the pending one is dropped
  EXPECT_EQ(commands.update_install().error(), kNoPendingUpdate);
  EXPECT_EQ(read(world.program), "the running program");
}

TEST(Updater, RefusesToBuildWithoutHttpsOrAKey) {
  UpdaterWorld world;
  struct Case {
    std::function<void(UpdaterConfig&)> change;
    std::string error;
  };
  const Case cases[] = {
      {[](UpdaterConfig& c) { c.host = "http://127.0.0.1:1"; }, "the update endpoint must use HTTPS"},
      {[](UpdaterConfig& c) { c.public_key.clear(); }, "this build has no update public key"},
      {[](UpdaterConfig& c) { c.public_key = "AAAA"; }, "the update public key is not a minisign key"},
      {[](UpdaterConfig& c) { c.current_version = "dev"; }, "the running version dev is not a semantic version"},
  };
  for (const auto& c : cases) {
    auto config = world.config();
    c.change(config);
    auto built = HttpsUpdater::build(config);
    ASSERT_FALSE(built) << c.error;
    EXPECT_EQ(built.error(), c.error);
  }
  auto built = HttpsUpdater::build(world.config());
  ASSERT_TRUE(built);
  EXPECT_EQ((*built)->manifest_url(), world.server.host() + "/downloads/latest.json");
  // A download address that is not HTTPS is refused before anything is fetched.
  Update plain{"15.0.0", "http://127.0.0.1:1/x", "s", {}, {}};
  EXPECT_EQ((*built)->download(plain).error(), "the update's download address must use HTTPS");
}

}  // namespace
}  // namespace ruk::shell::updater
