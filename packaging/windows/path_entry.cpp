// path_entry: adds a folder to the PATH of the current user or of all users, or takes it out
// again, for the installer and its uninstaller. NSIS strings are too short for a long PATH, which
// they would cut or empty; this program reads and writes the value whole through the registry,
// keeps its type (REG_EXPAND_SZ keeps %SystemRoot% and the like unexpanded) and tells the running
// programs that the environment changed.
//   path_entry add|remove user|all FOLDER
// Exit status: 0 the value was changed; 1 nothing to do (the folder was already there, or was not
// there to take out); 2 the value could not be read or written, with the reason on stderr.
#include <windows.h>

#include <cstdio>
#include <string>

#include "path_list.h"

namespace {

constexpr int kChanged = 0;
constexpr int kUnchanged = 1;
constexpr int kFailed = 2;

struct Scope {
  HKEY root;
  const wchar_t* key;
};

int Fail(const wchar_t* what, LSTATUS status) {
  wchar_t reason[512] = L"";
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, status, 0,
                 reason, sizeof reason / sizeof *reason, nullptr);
  fwprintf(stderr, L"path_entry: %ls: %ls (%ld)\n", what, reason, static_cast<long>(status));
  return kFailed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    fwprintf(stderr, L"usage: path_entry add|remove user|all FOLDER\n");
    return kFailed;
  }
  const std::wstring action = argv[1], scope_name = argv[2], folder = argv[3];
  Scope scope;
  if (scope_name == L"user") {
    scope = {HKEY_CURRENT_USER, L"Environment"};
  } else if (scope_name == L"all") {
    scope = {HKEY_LOCAL_MACHINE,
             L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"};
  } else {
    fwprintf(stderr, L"path_entry: the scope is user or all, not %ls\n", scope_name.c_str());
    return kFailed;
  }
  if ((action != L"add" && action != L"remove") || folder.empty() ||
      folder.find(L';') != std::wstring::npos) {
    fwprintf(stderr, L"usage: path_entry add|remove user|all FOLDER (with no semicolon)\n");
    return kFailed;
  }

  HKEY key;
  LSTATUS status = RegCreateKeyExW(scope.root, scope.key, 0, nullptr, 0,
                                   KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return Fail(L"cannot open the environment's key", status);

  // The value whole, however long: asked for again while it grows between the two calls.
  std::wstring path;
  DWORD type = REG_EXPAND_SZ;
  bool exists = false;
  for (;;) {
    DWORD bytes = 0;
    status = RegQueryValueExW(key, L"PATH", nullptr, &type, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) {
      type = REG_EXPAND_SZ;
      break;
    }
    if (status != ERROR_SUCCESS) return Fail(L"cannot read PATH", status);
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      fwprintf(stderr, L"path_entry: PATH is not a string (registry type %lu): left as it is\n",
               static_cast<unsigned long>(type));
      return kFailed;
    }
    std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
    DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    status =
        RegQueryValueExW(key, L"PATH", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    if (status == ERROR_MORE_DATA) continue;
    if (status != ERROR_SUCCESS) return Fail(L"cannot read PATH", status);
    data.resize(size / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    path = data;
    exists = true;
    break;
  }

  std::wstring changed;
  if (action == L"add") {
    if (vantrel::path_list::HasEntry(path, folder)) return kUnchanged;
    changed = vantrel::path_list::WithEntryAppended(path, folder);
  } else {
    if (!exists) return kUnchanged;
    auto without = vantrel::path_list::WithoutEntry(path, folder);
    if (!without) return kUnchanged;
    changed = *without;
  }

  // A PATH left empty by the removal goes altogether: no empty value stays behind.
  if (changed.empty()) {
    status = RegDeleteValueW(key, L"PATH");
  } else {
    status = RegSetValueExW(key, L"PATH", 0, type, reinterpret_cast<const BYTE*>(changed.c_str()),
                            static_cast<DWORD>((changed.size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return Fail(L"cannot write PATH", status);

  // Explorer and the consoles it starts take the new PATH; a program that does not answer within
  // five seconds is passed over.
  DWORD_PTR ignored;
  SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                      SMTO_ABORTIFHUNG, 5000, &ignored);
  return kChanged;
}
