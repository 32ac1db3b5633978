// The system's own open and save dialogs (comdlg32), with the wide-character calls so that any
// file name comes back as it is.
#include "opensave_desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <windows.h>

#include <commdlg.h>

#include <string>
#include <vector>

namespace varnel::opensave {

// The dialog is given OFN_CREATEPROMPT and asks itself.
const bool kDesktopDialogAsksToCreate = true;

namespace {

// Room for the longest path the system knows: a file deep in a folder tree is not refused.
constexpr DWORD kPathRoom = 32768;

// "description\0pattern;pattern\0...\0\0"; an entry without a pattern shows every file.
std::wstring FilterList(const QList<FilterEntry>& entries) {
    std::wstring list;
    for (const FilterEntry& entry : entries) {
        list += entry.description.toStdWString();
        list += L'\0';
        list += entry.patterns.isEmpty() ? std::wstring(L"*.*")
                                         : entry.patterns.join(u';').toStdWString();
        list += L'\0';
    }
    if (!list.empty())
        list += L'\0';
    return list;
}

std::wstring Wide(const QString& text) {
    return text.toStdWString();
}

const wchar_t* OrNone(const std::wstring& text) {
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

// The user's Documents, as Windows' own programs open; given none, the system's dialog would
// open in the folder the program was started from (C:\Program Files\Varnel).
QString DesktopHomeFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() : documents;
}

std::optional<QString> ShowDesktopDialog(const DialogSetup& setup, const QString& proposedName,
                                         const std::function<void()>& showing) {
    const std::wstring filter = FilterList(setup.filters);
    const std::wstring title = Wide(setup.title);
    const std::wstring folder = Wide(QDir::toNativeSeparators(DesktopStartFolder(setup)));
    const std::wstring extension = Wide(setup.defaultExtension);
    std::vector<wchar_t> name(kPathRoom, L'\0');
    const std::wstring proposed = Wide(proposedName).substr(0, kPathRoom - 1);
    std::copy(proposed.begin(), proposed.end(), name.begin());

    OPENFILENAMEW record{};
    record.lStructSize = sizeof record;
    record.hwndOwner = nullptr; // no owner: the program's windows stay usable while it is open
    record.lpstrFilter = OrNone(filter);
    record.nFilterIndex = 0; // the first entry
    record.lpstrFile = name.data();
    record.nMaxFile = kPathRoom;
    record.lpstrInitialDir = OrNone(folder);
    record.lpstrTitle = OrNone(title);
    record.Flags = OFN_CREATEPROMPT | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    record.lpstrDefExt = OrNone(extension);

    showing();
    const BOOL chosen = setup.save ? GetSaveFileNameW(&record) : GetOpenFileNameW(&record);
    if (chosen && name.front() != L'\0')
        return QString::fromWCharArray(name.data());
    return std::nullopt;
}

} // namespace varnel::opensave
