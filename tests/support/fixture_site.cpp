#include "support/fixture_site.h"

#include <chrono>

#include "support/temp_dir.h"

namespace haoduan::test {

const char kHangzhouSegments[] =
    "1300571 1300572 1300573 1390571 1880571 1880572 1300571 1300572 1300573 ";

FixtureSite::FixtureSite()
    : server_(
          std::make_unique<LoopbackServer>([this](const ReceivedRequest& r) { return answer(r); })),
      root_(server_->url("/")) {}

void FixtureSite::page(const std::string& path, const std::string& body) {
  std::lock_guard<std::mutex> lock(mutex_);
  pages_[path] = body;
}

void FixtureSite::file(const std::string& path, const std::string& fileName) {
  page(path, readFile(std::string(HAODUAN_SITE_DIR) + "/" + fileName));
}

void FixtureSite::dropped(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  dropped_[path] = true;
}

void FixtureSite::hold(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = path;
  open_ = false;
}

void FixtureSite::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  released_.notify_all();
}

bool FixtureSite::holding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return holding_;
}

Reply FixtureSite::answer(const ReceivedRequest& request) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!held_.empty() && request.target == held_) {
    holding_ = true;
    // Bounded, so a test that forgets to release never hangs its server.
    released_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    holding_ = false;
  }
  if (dropped_.count(request.target)) return Reply::raw("", Reply::After::Close);
  auto it = pages_.find(request.target);
  const std::vector<std::string> headers = {"Content-Type: text/html; charset=utf-8"};
  if (it == pages_.end())
    return Reply::http(404, "<html><body>404 页面不存在</body></html>", headers);
  return Reply::http(200, it->second, headers);
}

void addHangzhou(FixtureSite& site) {
  site.file("/haoduan/hangzhou/", "city_hangzhou.html");
  site.file("//haoduan/130/hangzhou.htm", "prefix_130.html");
  site.file("//HAODUAN/139/hangzhou.htm", "prefix_139.html");
  site.file("//haoduan/188/hangzhou.htm", "prefix_188.html");
  // The 170 and 171 pages exist but must never be asked for.
  site.page("//haoduan/170/hangzhou.htm", "<a href=\"/haoduan/170/1700571.htm\">x</a>");
  site.page("//haoduan/171/hangzhou.htm", "<a href=\"/haoduan/171/1710571.htm\">x</a>");
}

}  // namespace haoduan::test
