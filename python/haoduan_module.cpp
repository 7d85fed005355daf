// The Python module `haoduan` over the C interface of libhaoduan: the same
// answers as `haoduan lookup --long`, as small read-only records.
//
// Every distinct answer becomes one Record, made the first time a number
// gets it and shared by every later number with that answer (records are
// immutable), so a list of a million numbers costs a table read per number
// rather than six strings. Everything here runs with the GIL held.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <vector>

#include "haoduan/haoduan.h"

namespace py = pybind11;

namespace {

// The seven texts of one answer as Python strings, so every read of a shared Record hands out the
// same str objects; status is one of the three words statusOf gives.
struct Record {
  py::str province, city, carrier, areaCode, postcode, dataPlace, status;
};

// Only FOUND and CARRIER_ONLY get their own word; every other result reads "not_in_data".
// NOT_A_NUMBER never gets here, because recordOf returns None before calling this.
const char* statusOf(int result) {
  switch (result) {
    case HAODUAN_FOUND:
      return "found";
    case HAODUAN_CARRIER_ONLY:
      return "carrier_only";
    default:
      return "not_in_data";
  }
}

// Raised when a data file cannot be used.
PyObject* dataError = nullptr;

class Data {
 public:
  // A failed open still yields a handle. Its message is copied into a std::string before
  // haoduan_close frees that handle, and the handle is closed here because ~Data never runs for a
  // constructor that throws. The error reaches Python as DataError carrying the library's message.
  explicit Data(const std::optional<std::string>& path) {
    const int opened = haoduan_open(path ? path->c_str() : nullptr, &h_);
    if (opened != HAODUAN_OK) {
      const std::string why = haoduan_errmsg(h_);
      haoduan_close(h_);
      h_ = nullptr;
      PyErr_SetString(dataError, why.c_str());
      throw py::error_already_set();
    }
    // One empty slot per answer id. Ids are below haoduan_answer_count, so recordOf can index by
    // r.answer without growing the vector.
    records_.resize(haoduan_answer_count(h_));
  }
  ~Data() { haoduan_close(h_); }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // textOf runs before handle(), so a non-str raises TypeError even on a closed Data. The explicit
  // length means a NUL inside the Python string counts as a character, which makes the input no
  // number, instead of cutting the text short.
  py::object lookup(py::handle number) {
    Py_ssize_t size = 0;
    const char* utf8 = textOf(number, &size);
    haoduan_record r;
    if (haoduan_lookup_n(handle(), utf8, static_cast<size_t>(size), &r) == HAODUAN_ERROR) {
      throw std::runtime_error(haoduan_errmsg(h_));
    }
    // NOT_A_NUMBER comes back as None; every other non-error result becomes a shared Record.
    return recordOf(r);
  }

  py::list lookupMany(py::iterable numbers) {
    // Called only for its check: a closed Data raises ValueError before any item is read, so the
    // later calls may use h_ directly.
    handle();
    // Lists and tuples are read in place; any other iterable is taken whole
    // first (a generator's strings must live until they are read).
    const py::object items = py::reinterpret_steal<py::object>(
        PySequence_Fast(numbers.ptr(), "lookup_many: an iterable of numbers (str)"));
    // A null result means the argument is not iterable or its iteration raised. The Python error
    // is already set.
    if (!items) throw py::error_already_set();
    const Py_ssize_t count = PySequence_Fast_GET_SIZE(items.ptr());
    PyObject** item = PySequence_Fast_ITEMS(items.ptr());
    // The list is created at its final size with empty slots. PyList_SET_ITEM fills each slot and
    // steals the reference that release() hands over.
    py::list out(count);
    // Numbers go to the library in stack batches of 1024. For example, 2500 numbers go as 1024,
    // 1024 and 452. The UTF-8 pointers stay valid because `items` keeps every string alive and
    // CPython caches each string's UTF-8 in the string object.
    constexpr Py_ssize_t kChunk = 1024;
    const char* texts[kChunk];
    size_t sizes[kChunk];
    haoduan_record records[kChunk];
    for (Py_ssize_t start = 0; start < count; start += kChunk) {
      const Py_ssize_t n = std::min(kChunk, count - start);
      for (Py_ssize_t i = 0; i < n; ++i) {
        Py_ssize_t size = 0;
        texts[i] = textOf(item[start + i], &size);
        sizes[i] = static_cast<size_t>(size);
      }
      // On a failing call no record is filled, so the whole call raises rather than returning
      // partial answers.
      if (haoduan_lookup_many(h_, texts, sizes, static_cast<size_t>(n), records) != HAODUAN_OK) {
        throw std::runtime_error(haoduan_errmsg(h_));
      }
      for (Py_ssize_t i = 0; i < n; ++i) {
        PyList_SET_ITEM(out.ptr(), start + i, recordOf(records[i]).release().ptr());
      }
    }
    return out;
  }

  // Both getters go through handle(), so a closed Data raises ValueError instead of passing null
  // to the library.
  std::string version() { return haoduan_data_version(handle()); }
  size_t segmentCount() { return haoduan_segment_count(handle()); }
  // May be called more than once, since haoduan_close accepts NULL. Records already handed out
  // stay usable: their py::str fields were built from the library's texts when the Record was
  // made.
  void close() {
    haoduan_close(h_);
    h_ = nullptr;
    records_.clear();
  }

 private:
  haoduan_data* handle() {
    if (h_ == nullptr) throw py::value_error("haoduan.Data: 已关闭 / closed");
    return h_;
  }

  // Only str is accepted. The returned pointer is the string object's own UTF-8 buffer and lives
  // as long as that object.
  static const char* textOf(py::handle number, Py_ssize_t* size) {
    if (!PyUnicode_Check(number.ptr())) {
      throw py::type_error(std::string("号码应为 str / a number must be a str, not ") +
                           Py_TYPE(number.ptr())->tp_name);
    }
    const char* utf8 = PyUnicode_AsUTF8AndSize(number.ptr(), size);
    // A lone surrogate cannot be encoded as UTF-8. CPython's UnicodeEncodeError propagates
    // unchanged.
    if (utf8 == nullptr) throw py::error_already_set();  // a lone surrogate
    return utf8;
  }

  // The first number with a given answer id builds the Record; every later one returns that same
  // object. Numbers sharing an answer within one Data therefore get identical Records, and no
  // strings are built after the first.
  py::object recordOf(const haoduan_record& r) {
    if (r.result == HAODUAN_NOT_A_NUMBER) return py::none();
    py::object& made = records_[r.answer];
    if (!made) {
      made = py::cast(Record{py::str(r.province), py::str(r.city), py::str(r.carrier),
                             py::str(r.area_code), py::str(r.postcode), py::str(r.data_place),
                             py::str(statusOf(r.result))});
    }
    return made;
  }

  haoduan_data* h_ = nullptr;
  // An empty py::object marks an answer whose Record is not built yet.
  std::vector<py::object> records_;  // by answer id
};

// The data in use, opened on the first module-level lookup and kept by the
// module (as its attribute _data), which outlives every call.
Data* defaultData = nullptr;

// Python owns the Data, and the module attribute keeps it alive, so the raw pointer stays valid.
// If opening throws DataError, `new` frees the object, defaultData stays null, and the next
// module-level call tries again.
Data& inUse(py::module_ m) {
  if (defaultData == nullptr) {
    py::object data = py::cast(new Data(std::nullopt), py::return_value_policy::take_ownership);
    m.attr("_data") = data;
    defaultData = data.cast<Data*>();
  }
  return *defaultData;
}

// {!r} quotes each field, as in the module's doc example.
std::string reprOf(const Record& r) {
  return py::str(
             "Record(province={!r}, city={!r}, carrier={!r}, area_code={!r}, "
             "postcode={!r}, data_place={!r}, status={!r})")
      .format(r.province, r.city, r.carrier, r.areaCode, r.postcode, r.dataPlace, r.status);
}

// The fields in a fixed order. __eq__ and __hash__ both use this tuple, so Records that compare
// equal hash equal.
py::tuple fieldsOf(const Record& r) {
  return py::make_tuple(r.province, r.city, r.carrier, r.areaCode, r.postcode, r.dataPlace,
                        r.status);
}

}  // namespace

PYBIND11_MODULE(haoduan, m) {
  m.doc() =
      "查中国手机号码的归属地（省份、城市、运营商、区号、邮编），与 `haoduan lookup --long` "
      "的回答逐字相同。\n"
      "Where a Chinese mobile number belongs (province, city, carrier, area code, postcode), "
      "answered exactly as `haoduan lookup --long` answers.\n\n"
      ">>> haoduan.lookup('139 0571 0000')\n"
      "Record(province='浙江省', city='杭州', carrier='中国移动', area_code='0571', "
      "postcode='310000', data_place='', status='found')";
  m.attr("__version__") = haoduan_version();
  // Kept in a global because Data's constructor raises it. The module attribute lets callers catch
  // it as haoduan.DataError, a subclass of Exception.
  dataError = PyErr_NewExceptionWithDoc(
      "haoduan.DataError",
      "号段数据文件无法使用（原因在消息里）。\nA segment data file that cannot be used (the "
      "message says why).",
      PyExc_Exception, nullptr);
  m.attr("DataError") = py::handle(dataError);

  py::class_<Record>(
      m, "Record",
      "一个号码的归属地，只读。\n"
      "province, city: 省份、城市（不知道时为“未知”）；carrier: 运营商；area_code, postcode: "
      "区号、邮编；data_place: 号段数据自己的地名（只在并入别的城市时有，如 重庆 的 黔江，"
      "否则为空）；status: \"found\"（号段在数据里）、\"carrier_only\"（不在数据里，运营商按号段"
      "分配）或 \"not_in_data\"（都不知道）。\n\n"
      "Where one number belongs; read-only. province, city (未知 where unknown); carrier; "
      "area_code, postcode; data_place: the data's own place name where the city list folds it "
      "into another city (黔江 under 重庆), else ''; status: 'found' (the data holds the "
      "segment), 'carrier_only' (it does not; the carrier is the number block's) or "
      "'not_in_data' (nothing is known).")
      .def_property_readonly("province", [](const Record& r) { return r.province; })
      .def_property_readonly("city", [](const Record& r) { return r.city; })
      .def_property_readonly("carrier", [](const Record& r) { return r.carrier; })
      .def_property_readonly("area_code", [](const Record& r) { return r.areaCode; })
      .def_property_readonly("postcode", [](const Record& r) { return r.postcode; })
      .def_property_readonly("data_place", [](const Record& r) { return r.dataPlace; })
      .def_property_readonly("status", [](const Record& r) { return r.status; })
      .def("__repr__", &reprOf)
      .def("__eq__",
           [](const Record& a, py::object b) {
             // Any non-Record compares unequal (False) rather than deferring to the other operand.
             return py::isinstance<Record>(b) &&
                    fieldsOf(a).equal(fieldsOf(b.cast<const Record&>()));
           })
      .def("__hash__", [](const Record& r) { return py::hash(fieldsOf(r)); });

  py::class_<Data>(
      m, "Data",
      "一份号段数据：Data() 是命令行在用的数据（内置的或导入的），Data(path) 读一个数据文件"
      "（phone.dat、.zdb 或 haoduan 的 TSV，像 --data 一样检查），只给这个对象用。文件不能用时"
      "抛出 DataError。\n\n"
      "One set of segment data: Data() is the data the command line uses (built-in or "
      "imported); Data(path) reads a data file (phone.dat, .zdb or haoduan's TSV, checked as "
      "--data checks it) for this object alone. Raises DataError when the file cannot be used.")
      .def(py::init<const std::optional<std::string>&>(), py::arg("path") = py::none())
      .def("lookup", &Data::lookup, py::arg("number"),
           "一个号码的 Record；不是号码时为 None。\nThe Record of one number; None when it is "
           "not a number.")
      .def("lookup_many", &Data::lookupMany, py::arg("numbers"),
           "一批号码（str 的可迭代对象）的 Record 列表，次序不变，不是号码的为 None。\n"
           "The Records of many numbers (an iterable of str), in order; None for each that is "
           "not a number.")
      .def_property_readonly("version", &Data::version,
                             "数据的月份，如 \"2025-02\"。\nThe data's month, e.g. '2025-02'.")
      .def_property_readonly("segment_count", &Data::segmentCount,
                             "数据里的号段数。\nHow many segments the data holds.")
      .def("close", &Data::close,
           "释放数据；之后的查询抛出 ValueError。\nFrees the data; later lookups raise "
           "ValueError.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](Data& d, py::args) { d.close(); });

  // Both module-level functions capture the module, so inUse can store the default Data on it on
  // first use.
  m.def(
      "lookup", [m](py::handle number) { return inUse(m).lookup(number); }, py::arg("number"),
      "在用的号段数据里查一个号码（写法同 haoduan lookup：可带 +86、空格、横线、全角数字），"
      "返回 Record；不是号码时返回 None。\n"
      "Looks up one number in the data in use (written as haoduan lookup reads it: +86, "
      "spaces, dashes, full-width digits); a Record, or None when it is not a number.");
  m.def(
      "lookup_many", [m](py::iterable numbers) { return inUse(m).lookupMany(numbers); },
      py::arg("numbers"),
      "在用的号段数据里查一批号码，返回列表，次序不变，不是号码的为 None。\n"
      "Looks up many numbers in the data in use: a list in the same order, None for each that "
      "is not a number.");
}
