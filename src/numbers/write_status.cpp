/*
 * Turns a WriteStatus into the GBK message a user reads, and maps errno-style numbers to GBK words
 * for file errors. writeFailureMessage builds a headline chosen by stage, then the file, the
 * reason from fileErrorReason, the counts written and planned, and a line on any partial tail.
 * fileError wraps the same words as an ioError Status. fileReadErrorReason changes a few codes for
 * reading and passes the rest to fileErrorReason. Fixed texts are function-local statics,
 * converted once on the first call and reused by every later one.
 */
#include "numbers/write_status.h"

#include <errno.h>

#include <string>
#include <system_error>

#include "text/encoding.h"

namespace haoduan {

Text writeFailureMessage(const WriteStatus& s, const Text& fileName, std::int64_t written,
                         std::int64_t planned, WriteUnit unit) {
  static const Text openFailed = gbk("写出失败：无法创建或打开文件。");
  static const Text writeFailed = gbk("写出失败：写入文件时出错。");
  static const Text closeFailed = gbk("写出失败：关闭文件时出错，写出的号码可能不完整。");
  static const Text noMemory = gbk("写出失败：内存不足。");
  static const Text fileLabel = gbk("文件：");
  static const Text reasonLabel = gbk("原因：");
  static const Text countBefore = gbk("已完整写出 ");
  static const Text segments = gbk("号码段");
  static const Text numbers = gbk("号码");
  static const Text countAfterBefore = gbk(" 个");
  static const Text period = gbk("。");
  static const Text tailRemovedBefore = gbk("写到一半的");
  static const Text tailRemovedMiddle = gbk("已从文件中删去，文件里只有完整的");
  static const Text tailLeftBefore = gbk("写到一半的");
  static const Text tailLeftMiddle = gbk("无法删去（");
  static const Text tailLeftSegments = gbk("），文件末尾的号码不完整。");
  static const Text tailLeftNumbers = gbk("），文件末尾有一个不完整的号码。");

  const Text* headline = nullptr;
  // A status without failure returns empty text before anything else is built, so callers may call
  // this for every status.
  switch (s.stage) {
    case WriteStatus::Stage::none:
      return Text();
    case WriteStatus::Stage::open:
      headline = &openFailed;
      break;
    case WriteStatus::Stage::write:
      headline = &writeFailed;
      break;
    case WriteStatus::Stage::close:
      headline = &closeFailed;
      break;
    case WriteStatus::Stage::memory:
      headline = &noMemory;
      break;
  }
  // The unit picks the word used both after the counts and in the tail sentence, and picks the
  // ending of the tail-left sentence.
  const bool perNumber = unit == WriteUnit::numbers;
  const Text& word = perNumber ? numbers : segments;
  // The counts are printed in decimal as written, a slash, then planned: written 3 and planned 10
  // give "3 / 10", followed by the unit word.
  Text m = joinTexts(*headline, "\n", fileLabel, fileName, "\n", reasonLabel,
                     fileErrorReason(s.error), "\n", countBefore, std::to_string(written), " / ",
                     std::to_string(planned), countAfterBefore, word, period);
  // Tail::none adds nothing. Tail::removed names the unit twice. Tail::left adds the reason from
  // tailError, which is the cutting failure and not the write failure.
  if (s.tail == WriteStatus::Tail::removed) {
    m += joinTexts("\n", tailRemovedBefore, word, tailRemovedMiddle, word, period);
  } else if (s.tail == WriteStatus::Tail::left) {
    m += joinTexts("\n", tailLeftBefore, word, tailLeftMiddle, fileErrorReason(s.tailError),
                   perNumber ? tailLeftNumbers : tailLeftSegments);
  }
  return m;
}

Status fileError(int err) {
  // The GBK words are converted to UTF-8 for the Status, and err is passed on with them.
  return Status::ioError(gbkToUtf8(fileErrorReason(err)), err);
}

Text fileErrorReason(int err) {
  static const Text noFolder = gbk("文件夹不存在");
  static const Text notFolder = gbk("路径中有一段不是文件夹");
  static const Text noPermission = gbk("没有写入权限");
  static const Text isFolder = gbk("已有同名的文件夹");
  static const Text diskFull = gbk("磁盘已满");
  static const Text quota = gbk("磁盘配额已用完");
  static const Text tooBig = gbk("文件超出了允许的最大大小");
  static const Text readOnly = gbk("磁盘是只读的");
  static const Text nameTooLong = gbk("文件名太长");
  static const Text noMemory = gbk("内存不足");
  static const Text exists = gbk("文件已存在（这种文件总是新建：换一个名字，或先删去它）");
  static const Text link =
      gbk("这是一个符号链接，程序不会写到链接指向的地方：先删去它，或换一个文件夹");
  static const Text danglingLink = gbk("这是一个符号链接，指向的文件不存在");
  static const Text heldByAnother = gbk("文件正被另一个程序独占");
  static const Text badName = gbk("文件名无效");
  static const Text ioError = gbk("磁盘读写出错");
  // EACCES and EPERM share one wording. The last few cases build their text on each call instead
  // of holding a static.
  switch (err) {
    case ENOENT:
      return noFolder;
    case ENOTDIR:
      return notFolder;
    case EACCES:
    case EPERM:
      return noPermission;
    case EISDIR:
      return isFolder;
    case ENOSPC:
      return diskFull;
    case EDQUOT:
      return quota;
    case EFBIG:
      return tooBig;
    case EROFS:
      return readOnly;
    case ENAMETOOLONG:
      return nameTooLong;
    case ENOMEM:
      return noMemory;
    case EEXIST:
      return exists;
    case ELOOP:
      return link;
    case ENOLINK:
      return danglingLink;
    case EBUSY:
      return heldByAnother;
    case EINVAL:
      return badName;
    case EIO:
      return ioError;
    case EINTR:
      return gbk("操作被信号打断，请重试");
    case EPIPE:
      return gbk("接收输出的程序已经关闭");
    case EMFILE:
    case ENFILE:
      return gbk("打开的文件太多，请关闭一些程序后重试");
    // An unlisted code gives fixed words followed by the code's decimal number.
    default:
      // Never the system's own words: they are English on most systems.
      return gbk("系统错误 ") + decimalText(err);
  }
}

Text fileReadErrorReason(int err) {
  // Only a missing file, no permission and a folder are worded differently for reading; every
  // other code falls through to the writing words.
  switch (err) {
    case ENOENT:
      return gbk("文件不存在");
    case EACCES:
    case EPERM:
      return gbk("没有读取权限");
    case EISDIR:
      return gbk("这是一个文件夹");
    default:
      return fileErrorReason(err);
  }
}

}  // namespace haoduan
