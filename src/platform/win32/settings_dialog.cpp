// The settings dialog: its template is IDD_SETTINGS in charveil.rc; the folder is chosen with the
// system's folder picker (IFileOpenDialog with FOS_PICKFOLDERS) and checked on OK, the hold is a
// trackbar with its value beside it, and the settings go to the registry with SaveSaverSettings.
#include "platform/win32/settings_dialog.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/folder_text.h"
#include "platform/win32/saver_settings.h"
#include "platform/win32/settings_dialog_ids.h"

namespace charveil::platform {
namespace {

std::wstring ItemText(HWND dialog, int id) {
  const HWND item = GetDlgItem(dialog, id);
  std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
  GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
  return text.data();
}

// Releases a COM interface on leaving.
template <typename Interface>
class Held {
 public:
  ~Held() {
    if (pointer != nullptr) pointer->Release();
  }
  Interface* pointer = nullptr;
};

// Lets the user pick a folder, starting in the one the edit box names; the box takes the choice.
void BrowseForFolder(HWND dialog) {
  Held<IFileOpenDialog> picker;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&picker.pointer)))) {
    return;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  picker.pointer->GetOptions(&options);
  picker.pointer->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  const std::wstring current = ItemText(dialog, IDC_PHOTOS);
  Held<IShellItem> start;
  if (!current.empty() &&
      SUCCEEDED(SHCreateItemFromParsingName(current.c_str(), nullptr, IID_PPV_ARGS(&start.pointer)))) {
    picker.pointer->SetFolder(start.pointer);
  }
  if (FAILED(picker.pointer->Show(dialog))) return;  // cancelled
  Held<IShellItem> chosen;
  if (FAILED(picker.pointer->GetResult(&chosen.pointer))) return;
  wchar_t* path = nullptr;
  if (FAILED(chosen.pointer->GetDisplayName(SIGDN_FILESYSPATH, &path))) return;
  SetDlgItemTextW(dialog, IDC_PHOTOS, path);
  CoTaskMemFree(path);
}

// What the dialog keeps while it is shown.
struct DialogState {
  HKEY root;
  // Whether the hold is the user's (saved before, or moved now); else it follows the photo folder's
  // default and is saved as unset.
  bool holdChosen = false;
};

DialogState& State(HWND dialog) { return *reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

std::uint32_t HoldShown(HWND dialog) {
  return static_cast<std::uint32_t>(SendDlgItemMessageW(dialog, IDC_HOLD, TBM_GETPOS, 0, 0));
}

void ShowHold(HWND dialog, std::uint32_t seconds) {
  SendDlgItemMessageW(dialog, IDC_HOLD, TBM_SETPOS, TRUE, static_cast<LPARAM>(seconds));
  SetDlgItemTextW(dialog, IDC_HOLD_VALUE, (std::to_wstring(HoldShown(dialog)) + L" s").c_str());
}

// The folder as it will be kept, put back into the box; false when it names nothing that exists and
// the user does not want it saved all the same.
bool TakeFolder(HWND dialog, std::wstring* folder) {
  *folder = NormalizedFolderText(ItemText(dialog, IDC_PHOTOS));
  SetDlgItemTextW(dialog, IDC_PHOTOS, folder->c_str());
  if (folder->empty() || GetFileAttributesW(folder->c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const std::wstring question = L"The folder " + *folder + L" does not exist. Save it anyway?";
  if (MessageBoxW(dialog, question.c_str(), L"charveil", MB_YESNO | MB_ICONWARNING) == IDYES) return true;
  SetFocus(GetDlgItem(dialog, IDC_PHOTOS));
  return false;
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      DialogState& state = State(dialog);
      const SaverSettings settings = LoadSaverSettings(state.root);
      state.holdChosen = settings.holdSeconds.has_value();
      SendDlgItemMessageW(dialog, IDC_HOLD, TBM_SETRANGEMIN, FALSE, kMinHoldSeconds);
      SendDlgItemMessageW(dialog, IDC_HOLD, TBM_SETRANGEMAX, FALSE, kMaxHoldSeconds);
      SendDlgItemMessageW(dialog, IDC_HOLD, TBM_SETPAGESIZE, 0, 10);
      ShowHold(dialog, HoldSeconds(settings));
      SetDlgItemTextW(dialog, IDC_PHOTOS, settings.photos.wstring().c_str());
      CheckDlgButton(dialog, IDC_CHANGE_RESOLUTION, settings.changeResolution ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(dialog, IDC_PHOTO_FILL, settings.photoFill ? BST_CHECKED : BST_UNCHECKED);
      return TRUE;
    }
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, IDC_HOLD)) return FALSE;
      State(dialog).holdChosen = true;
      ShowHold(dialog, HoldShown(dialog));
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDC_BROWSE:
          BrowseForFolder(dialog);
          return TRUE;
        case IDC_PHOTOS:
          // Until the user moves it, the hold is the default for the folder as typed.
          if (HIWORD(wParam) != EN_CHANGE || State(dialog).holdChosen) return FALSE;
          ShowHold(dialog, DefaultHoldSeconds(!NormalizedFolderText(ItemText(dialog, IDC_PHOTOS)).empty()));
          return TRUE;
        case IDOK: {
          std::wstring folder;
          if (!TakeFolder(dialog, &folder)) return TRUE;
          SaverSettings settings;
          settings.photos = folder;
          settings.changeResolution = IsDlgButtonChecked(dialog, IDC_CHANGE_RESOLUTION) == BST_CHECKED;
          settings.photoFill = IsDlgButtonChecked(dialog, IDC_PHOTO_FILL) == BST_CHECKED;
          if (State(dialog).holdChosen) settings.holdSeconds = HoldShown(dialog);
          if (!SaveSaverSettings(settings, State(dialog).root)) {
            MessageBoxW(dialog, L"The settings could not be saved in the registry.", L"charveil",
                        MB_OK | MB_ICONERROR);
            return TRUE;
          }
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL:
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

}  // namespace

bool RunSettingsDialog(HINSTANCE instance, HWND owner, HKEY root) {
  // The folder picker is a COM object of the shell, which wants a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  DialogState state{root};
  const INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_SETTINGS), owner, DialogProcedure,
                                         reinterpret_cast<LPARAM>(&state));
  if (SUCCEEDED(com)) CoUninitialize();
  return result != -1 && result != 0;
}

}  // namespace charveil::platform
