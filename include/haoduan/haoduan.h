/* libhaoduan: where a Chinese mobile number belongs (province, city, carrier,
 * area code, postcode), answered from the segment data by the same lookup as
 * `haoduan lookup --long`, field for field and byte for byte.
 *
 * Plain C (C89 types, no C++ in the interface), for C, C++, Go's cgo, Rust's
 * FFI and Python's ctypes alike. Every text is UTF-8 and NUL-terminated.
 *
 *   haoduan_data *h;
 *   haoduan_record r;
 *   if (haoduan_open(NULL, &h) != HAODUAN_OK) { puts(haoduan_errmsg(h)); }
 *   else if (haoduan_lookup(h, "139 0571 0000", &r) == HAODUAN_FOUND)
 *     printf("%s %s %s\n", r.province, r.city, r.carrier);
 *   haoduan_close(h);
 *
 * Threads: once open, a handle may be used by any number of threads at
 * once for every call except haoduan_close, which must come after all of
 * them have returned. Lookups share the handle's read-only tables and take
 * no lock on their common path.
 *
 * Link with `pkg-config --cflags --libs haoduan`, or in CMake
 * find_package(haoduan) and target haoduan::haoduan. On Windows, link with
 * the import library libhaoduan.dll.a (-lhaoduan) and put haoduan.dll
 * beside the program.
 */
#ifndef HAODUAN_HAODUAN_H
#define HAODUAN_HAODUAN_H

#include <stddef.h>

#if defined(_WIN32) && !defined(HAODUAN_STATIC)
#ifdef HAODUAN_BUILDING_LIBRARY
#define HAODUAN_API __declspec(dllexport)
#else
#define HAODUAN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define HAODUAN_API __attribute__((visibility("default")))
#else
#define HAODUAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An opened set of segment data. */
typedef struct haoduan_data haoduan_data;

/* What a lookup found; also the result of the calls that do not look up
 * (HAODUAN_OK for success there). */
enum haoduan_result {
  /* The data holds the number's segment: the place (which may still be 未知
   * where the data names no known city) and carrier are the data's. */
  HAODUAN_FOUND = 0,
  HAODUAN_OK = 0,
  /* The data does not hold the segment, but the number block it belongs to
   * was allocated to a known carrier: carrier is set, every place field is
   * 未知. */
  HAODUAN_CARRIER_ONLY = 1,
  /* The data does not hold the segment and no carrier is known for its
   * block: every field is 未知. */
  HAODUAN_NOT_IN_DATA = 2,
  /* The input is not a number (reason says why); every other field is "". */
  HAODUAN_NOT_A_NUMBER = 3,
  /* The call itself failed (a null argument, a handle without data, a data
   * file that cannot be used): haoduan_errmsg says why. */
  HAODUAN_ERROR = -1
};

/* One answer. The caller owns the struct; the texts it points to belong to
 * the handle and stay valid until haoduan_close. The fields are the columns
 * of `haoduan lookup --long` after the number: a field the data does not
 * know is 未知, except data_place, which is "" where the data's own name of
 * the place is the city's. */
typedef struct haoduan_record {
  int result;           /* enum haoduan_result, as the call returned it */
  const char* province; /* 浙江, 北京 (a municipality is its own province) */
  const char* city;     /* 杭州 */
  const char* carrier; /* 中国移动, 中国联通, 中国电信, 中国广电, 移动虚拟 ... or 未知 */
  const char* area_code; /* 0571 */
  const char* postcode;  /* 310000 */
  /* The data's own name of the place where the city list folds it into
   * another city (黔江 for a number of 重庆); "" elsewhere. */
  const char* data_place;
  /* HAODUAN_NOT_A_NUMBER: why, in Chinese ("有 5 位数字，号码应为 7 到 11
   * 位"); "" otherwise. */
  const char* reason;
  /* Numbers with the same answer id have the same fields (and result); ids
   * are below haoduan_answer_count. Lets a caller convert each distinct
   * answer once (a language binding making objects). 0 for
   * HAODUAN_NOT_A_NUMBER. */
  unsigned answer;
} haoduan_record;

/* Opens segment data: path NULL (or "") for the data the command line
 * uses (the built-in data, or the data the user imported with `haoduan data
 * import`); else a data file (phone.dat, .zdb or haoduan's TSV), checked as
 * `haoduan --data` checks it, used by this handle only.
 *
 * *out is set to a new handle even on failure (NULL only when memory runs
 * out), so that haoduan_errmsg can say why; close it either way. Returns
 * HAODUAN_OK or HAODUAN_ERROR. A handle keeps the data it opened: a later
 * import does not change its answers. */
HAODUAN_API int haoduan_open(const char* path, haoduan_data** out);

/* Frees the handle and every text its answers point to. NULL is allowed. */
HAODUAN_API void haoduan_close(haoduan_data* h);

/* Looks up one number, written as `haoduan lookup` reads it: 7 to 11
 * digits starting with 1, optionally led by +86, 0086 or 86, with spaces and
 * dashes between the digits, ASCII or full-width ("+86 139-0571-0000",
 * "１３９０５７１００００"); white space around it is ignored. Fills *record
 * and returns its result. HAODUAN_ERROR (record untouched) for a null
 * argument or a handle that failed to open. */
HAODUAN_API int haoduan_lookup(haoduan_data* h, const char* number, haoduan_record* record);
/* The same for a number of `length` bytes, not NUL-terminated (a NUL byte
 * inside is a character like any other, and makes it no number). */
HAODUAN_API int haoduan_lookup_n(haoduan_data* h, const char* number, size_t length,
                                 haoduan_record* record);

/* Looks up count numbers in one call, records[i] answering numbers[i]: the
 * fast path for large lists, as `haoduan lookup -` takes them. lengths may be
 * NULL (every number NUL-terminated) or give each number's length. Returns
 * HAODUAN_OK, or HAODUAN_ERROR (nothing filled) for a null argument or a
 * handle that failed to open; each record's own result says what it found. */
HAODUAN_API int haoduan_lookup_many(haoduan_data* h, const char* const* numbers,
                                    const size_t* lengths, size_t count, haoduan_record* records);

/* The month of the handle's data, "2025-02"; "" for a handle that failed to
 * open. Valid until haoduan_close. */
HAODUAN_API const char* haoduan_data_version(haoduan_data* h);
/* How many seven-digit segments the data holds; 0 for a handle that failed
 * to open. */
HAODUAN_API size_t haoduan_segment_count(haoduan_data* h);
/* The bound of the answer ids of haoduan_record.answer. */
HAODUAN_API unsigned haoduan_answer_count(haoduan_data* h);

/* Why the handle's last failing call failed (Chinese, UTF-8); "" when none
 * has. With threads sharing the handle this is the last failure of any of
 * them. The text is the calling thread's copy, valid until its next call of
 * haoduan_errmsg. For a NULL handle: that opening ran out of memory. */
HAODUAN_API const char* haoduan_errmsg(haoduan_data* h);

/* The library's version, "1.0.0". */
HAODUAN_API const char* haoduan_version(void);

#ifdef __cplusplus
}
#endif

#endif /* HAODUAN_HAODUAN_H */
