// The C interface (include/haoduan/haoduan.h) over the answer table: every
// entry point catches what the C++ below it may throw, so nothing unwinds
// into a C caller.
#define HAODUAN_BUILDING_LIBRARY
#include "haoduan/haoduan.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "capi/answer_table.h"
#include "haoduan/version.h"

struct haoduan_data {
  std::unique_ptr<haoduan::AnswerTable> table;  // null when the opening failed
  std::string version;                          // "2025-02"
  std::size_t segments = 0;
  std::mutex errorMutex;
  std::string error;
};

namespace {

void fail(haoduan_data* h, std::string why) {
  std::lock_guard lock(h->errorMutex);
  h->error = std::move(why);
}

// What a C++ failure below an entry point says.
std::string whyOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "内存不足";
  } catch (const std::exception& e) {
    return std::string("内部错误：") + e.what();
  } catch (...) {
    return "内部错误";
  }
}

// A handle that can answer: else its error says why not.
bool usable(haoduan_data* h) {
  if (h->table) return true;
  std::lock_guard lock(h->errorMutex);
  if (h->error.empty()) h->error = "没有打开号段数据";
  return false;
}

}  // namespace

extern "C" {

int haoduan_open(const char* path, haoduan_data** out) {
  if (out == nullptr) return HAODUAN_ERROR;
  haoduan_data* h = new (std::nothrow) haoduan_data;
  *out = h;
  if (h == nullptr) return HAODUAN_ERROR;
  try {
    haoduan::HeldSegmentData data = haoduan::HeldSegmentData::inUse();
    if (path != nullptr && *path != '\0') {
      if (const haoduan::Status opened = haoduan::HeldSegmentData::open(path, &data);
          !opened.ok()) {
        fail(h, opened.reason());
        return HAODUAN_ERROR;
      }
    }
    const haoduan::SegmentDataInfo info = data.info();
    char version[32];
    std::snprintf(version, sizeof version, "%04d-%02d", info.year, info.month);
    h->version = version;
    h->segments = info.segmentCount;
    h->table = std::make_unique<haoduan::AnswerTable>(std::move(data));
    return HAODUAN_OK;
  } catch (...) {
    h->table.reset();
    h->version.clear();
    h->segments = 0;
    fail(h, whyOf(std::current_exception()));
    return HAODUAN_ERROR;
  }
}

void haoduan_close(haoduan_data* h) {
  delete h;
}

int haoduan_lookup_n(haoduan_data* h, const char* number, size_t length, haoduan_record* record) {
  if (h == nullptr) return HAODUAN_ERROR;
  if (number == nullptr || record == nullptr) {
    fail(h, "号码或答案的指针是空的");
    return HAODUAN_ERROR;
  }
  if (!usable(h)) return HAODUAN_ERROR;
  try {
    return h->table->lookup(std::string_view(number, length), record);
  } catch (...) {
    fail(h, whyOf(std::current_exception()));
    return HAODUAN_ERROR;
  }
}

int haoduan_lookup(haoduan_data* h, const char* number, haoduan_record* record) {
  return haoduan_lookup_n(h, number, number == nullptr ? 0 : std::strlen(number), record);
}

int haoduan_lookup_many(haoduan_data* h, const char* const* numbers, const size_t* lengths,
                        size_t count, haoduan_record* records) {
  if (h == nullptr) return HAODUAN_ERROR;
  if (count > 0 && (numbers == nullptr || records == nullptr)) {
    fail(h, "号码或答案的指针是空的");
    return HAODUAN_ERROR;
  }
  if (!usable(h)) return HAODUAN_ERROR;
  try {
    h->table->lookupMany(numbers, lengths, count, records);
    return HAODUAN_OK;
  } catch (...) {
    fail(h, whyOf(std::current_exception()));
    return HAODUAN_ERROR;
  }
}

const char* haoduan_data_version(haoduan_data* h) {
  return h == nullptr ? "" : h->version.c_str();
}

size_t haoduan_segment_count(haoduan_data* h) {
  return h == nullptr ? 0 : h->segments;
}

unsigned haoduan_answer_count(haoduan_data* h) {
  return h == nullptr || !h->table ? 0 : h->table->answerCount();
}

const char* haoduan_errmsg(haoduan_data* h) {
  if (h == nullptr) return "内存不足";
  // The calling thread's copy: another thread's failure may replace the
  // handle's message while the caller reads it.
  thread_local std::string copy;
  try {
    std::lock_guard lock(h->errorMutex);
    copy = h->error;
  } catch (...) {
    return "内存不足";
  }
  return copy.c_str();
}

const char* haoduan_version(void) {
  return haoduan::kVersion;
}

}  // extern "C"
