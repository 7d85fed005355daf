/*
 * Windows help examples: each pairs a command in cmd syntax (%USERPROFILE%, more, findstr) with
 * what it does.
 */
#include "cli/help_examples.h"

namespace haoduan::cli {

const HelpExample kFolderExample{"haoduan generate 浙江省 杭州 --folder %USERPROFILE%\\号码",
                                 "写到 %USERPROFILE%\\号码\\浙江省_杭州.txt"};
const HelpExample kStdoutExample{"haoduan generate 浙江省 杭州 -o - | more",
                                 "写到标准输出，一屏一屏地看"};
const HelpExample kFindCityExample{"haoduan cities 浙江省 | findstr 杭州", "只看杭州那一行"};

}  // namespace haoduan::cli
