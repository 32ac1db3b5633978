#pragma once

// varnel-batch's exit codes: the values the program returns and, beside them, the table the
// help prints (the README and the manual pages are checked against it by a test).

#include "terminal.h"

#include <iterator>

namespace varnel::batch {

enum ExitCode : int {
    kAllDone = 0,
    kUsageOrInput = 1,
    kStoppedByService = 2,
    kNoReply = 3,
    kResultFileFailed = 4,
    kLoginRefused = 5,
    kWorkbookFailed = 6, // --xlsx or --export could not read the result file or write the workbook
};

struct ExitCodeMeaning {
    int code;
    const char16_t* meaning; // its line in the help
};

// Every exit code the program ends with, in the help's order: the codes above, then the
// interrupts' (terminal.h).
inline constexpr ExitCodeMeaning kExitCodes[] = {
    {kAllDone, u"全部数据查询完成"},
    {kUsageOrInput, u"用法错误、导入文件有误、本批已全部查询过（没有 --restart）或其他错误"},
    {kStoppedByService, u"查询服务返回的消息使查询停止（已显示该消息）"},
    {kNoReply, u"查询服务没有返回有效结果（已显示停止的位置和数据）"},
    {kResultFileFailed, u"无法写入结果文件"},
    {kLoginRefused, u"登录被拒绝（已显示查询服务的消息）"},
    {kWorkbookFailed, u"无法导出 Excel 表格（--xlsx、--export）"},
    {terminal::kExitCtrlC, u"被 Ctrl-C（SIGINT）中断"},
    {terminal::kExitTerminate, u"被 SIGTERM 中断"},
};

// A code added to the enum without its row (or a row out of order) does not compile.
constexpr bool ExitCodesInOrder() {
    for (int code = kAllDone; code <= kWorkbookFailed; ++code) {
        if (kExitCodes[code].code != code)
            return false;
    }
    return std::size(kExitCodes) == kWorkbookFailed + 1 + 2;
}
static_assert(ExitCodesInOrder());

} // namespace varnel::batch
