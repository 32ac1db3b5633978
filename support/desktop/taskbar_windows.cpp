// Windows: the progress of the window's taskbar button through ITaskbarList3.
#include "taskbar_platform.h"

#include <QWidget>

#include <objbase.h>
#include <shobjidl.h>
#include <windows.h>

namespace varnel::platform {

namespace {

// Owns one reference to list_ and, when uninitialize_ is set, one COM initialisation of the
// creating thread, so it must be destroyed on that thread.
class TaskbarList3Button final : public TaskbarButton {
public:
    TaskbarList3Button(HWND window, ITaskbarList3* list, bool uninitialize)
        : window_(window), list_(list), uninitialize_(uninitialize) {}
    ~TaskbarList3Button() override {
        // Released first: once COM is shut down, the library behind the interface may be unloaded.
        list_->Release();
        if (uninitialize_)
            ::CoUninitialize();
    }
    bool SetState(State state) override {
        TBPFLAG flag = TBPF_NOPROGRESS;
        switch (state) {
        case State::None:
            flag = TBPF_NOPROGRESS;
            break;
        case State::Normal:
            flag = TBPF_NORMAL;
            break;
        case State::Paused:
            flag = TBPF_PAUSED;
            break;
        case State::Error:
            flag = TBPF_ERROR;
            break;
        }
        return SUCCEEDED(list_->SetProgressState(window_, flag));
    }
    // Both counts must be 0 or more: cast to ULONGLONG, -1 would become 18446744073709551615.
    bool SetValue(int done, int total) override {
        return SUCCEEDED(list_->SetProgressValue(window_, static_cast<ULONGLONG>(done),
                                                 static_cast<ULONGLONG>(total)));
    }

private:
    HWND window_;
    ITaskbarList3* list_;
    bool uninitialize_;
};

} // namespace

bool TaskbarShowsProgress() {
    return true;
}

std::unique_ptr<TaskbarButton> TaskbarButtonOf(QWidget* window) {
    if (!window)
        return nullptr;
    // Qt's Windows platform has COM started on this thread; without it (offscreen) start it.
    const HRESULT started = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // S_FALSE (COM already started here) counts as success and needs its own CoUninitialize;
    // RPC_E_CHANGED_MODE is a failure and must not be paired with one.
    const bool uninitialize = SUCCEEDED(started);
    ITaskbarList3* list = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ITaskbarList3, reinterpret_cast<void**>(&list))) ||
        FAILED(list->HrInit())) {
        // Set when the object was created but HrInit failed; null when the creation itself failed.
        if (list)
            list->Release();
        if (uninitialize)
            ::CoUninitialize();
        return nullptr;
    }
    // Taskbar buttons belong to top-level windows, so a child widget leads to its window; winId()
    // creates the native handle if there is none yet.
    const auto handle = reinterpret_cast<HWND>(window->window()->winId());
    return std::make_unique<TaskbarList3Button>(handle, list, uninitialize);
}

} // namespace varnel::platform
