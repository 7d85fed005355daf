/*
 * POSIX shell forms of the platform-dependent help examples: a folder under ~/ and output piped to
 * head or grep.
 */
#include "cli/help_examples.h"

namespace haoduan::cli {

const HelpExample kFolderExample{"haoduan generate 浙江省 杭州 --folder ~/号码",
                                 "写到 ~/号码/浙江省_杭州.txt"};
const HelpExample kStdoutExample{"haoduan generate 浙江省 杭州 -o - | head", "写到标准输出"};
const HelpExample kFindCityExample{"haoduan cities 浙江省 | grep 杭州", "只看杭州那一行"};

}  // namespace haoduan::cli
