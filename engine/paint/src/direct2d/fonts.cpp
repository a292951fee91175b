/*
 * Builds a private DirectWrite collection from bundled font files and resolves the desktop's
 * family, if one is given, against the system's fonts. Load passes the address of the file list as
 * the collection key; DirectWrite hands that key to the loader, whose enumerator offers the files
 * one by one. Afterwards CollectionFor decides, for a requested family, which of the two
 * collections to search and under what name.
 */
#include <atomic>
#include <cstring>

#include "paint_backend.h"

namespace engine {
namespace {

// Hands DirectWrite the font files of one collection; the collection key is the address of their list.
class FileEnumerator : public IDWriteFontFileEnumerator {
 public:
  explicit FileEnumerator(const std::vector<std::filesystem::path>& files) : files_(files) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDWriteFontFileEnumerator)) {
      *object = static_cast<IDWriteFontFileEnumerator*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is kept in a local because the member no longer exists after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_current) override {
    current_.Reset();
    *has_current = FALSE;
    // next_ advances with each attempt, so a file that fails is not tried twice. When the list
    // runs out, the call still succeeds and has_current stays FALSE, which ends the enumeration.
    while (next_ < files_.size()) {
      // A file DirectWrite cannot open is skipped, as fontconfig skips one it cannot read.
      if (SUCCEEDED(GetFactories().dwrite->CreateFontFileReference(files_[next_++].c_str(), nullptr,
                                                                   current_.GetAddressOf()))) {
        *has_current = TRUE;
        break;
      }
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCurrentFontFile(IDWriteFontFile** file) override {
    *file = current_.Get();
    // There is no current file before the first MoveNext or after the last. Otherwise the caller
    // gets a reference of its own, besides the one in current_.
    if (!*file) return E_FAIL;
    (*file)->AddRef();
    return S_OK;
  }

 private:
  // Starts at 1 for the reference that CreateEnumeratorFromKey hands to its caller.
  std::atomic<ULONG> references_{1};
  // Only borrowed: the list must stay alive for as long as files are enumerated.
  const std::vector<std::filesystem::path>& files_;
  size_t next_ = 0;
  ComPtr<IDWriteFontFile> current_;
};

// One for the process, registered once with the shared factory and never released.
class FileListLoader : public IDWriteFontCollectionLoader {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDWriteFontCollectionLoader)) {
      *object = static_cast<IDWriteFontCollectionLoader*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateEnumeratorFromKey(IDWriteFactory*, const void* key, UINT32 key_size,
                                                    IDWriteFontFileEnumerator** enumerator) override {
    if (key_size != sizeof(const std::vector<std::filesystem::path>*)) return E_INVALIDARG;
    const std::vector<std::filesystem::path>* files = nullptr;
    // The key arrives as plain bytes with no promise of alignment, so the pointer is copied out
    // rather than read through a cast.
    std::memcpy(&files, key, sizeof files);
    *enumerator = new FileEnumerator(*files);
    return S_OK;
  }
};

IDWriteFontCollectionLoader* Loader() {
  // A static's initialiser runs once even when threads call together, so the loader is not
  // registered twice.
  static FileListLoader* loader = [] {
    auto* made = new FileListLoader;
    GetFactories().dwrite->RegisterFontCollectionLoader(made);
    return made;
  }();
  return loader;
}

bool HasFamily(IDWriteFontCollection* collection, const std::wstring& family) {
  UINT32 index = 0;
  BOOL exists = FALSE;
  // FindFamilyName also succeeds for an unknown family and reports it through exists, so both must
  // be checked.
  return collection && SUCCEEDED(collection->FindFamilyName(family.c_str(), &index, &exists)) && exists;
}

std::string Utf8(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // The length includes the terminator: "Inter" gives 6 and the string holds 5. Zero means failure
  // and 1 an empty text.
  if (length <= 1) return {};
  std::string utf8(static_cast<size_t>(length - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

// The family the system has under the name the desktop gives, which may be one of GDI's substitutes
// ("MS Shell Dlg"): GDI's own matching resolves it, as fontconfig resolves an alias.
std::string SystemFamily(IDWriteFactory* dwrite, IDWriteFontCollection* system, const std::string& family) {
  const std::wstring wide = Wide(family);
  if (HasFamily(system, wide)) return family;
  ComPtr<IDWriteGdiInterop> interop;
  ComPtr<IDWriteFont> font;
  ComPtr<IDWriteFontFamily> found;
  ComPtr<IDWriteLocalizedStrings> names;
  LOGFONTW logfont{};
  // lfFaceName has room for 31 characters and a terminator. The copy writes no terminator; the
  // zeroed structure supplies it.
  if (wide.size() >= LF_FACESIZE) return {};
  wide.copy(logfont.lfFaceName, wide.size());
  UINT32 length = 0;
  if (FAILED(dwrite->GetGdiInterop(interop.GetAddressOf())) ||
      FAILED(interop->CreateFontFromLOGFONT(&logfont, font.GetAddressOf())) ||
      FAILED(font->GetFontFamily(found.GetAddressOf())) || FAILED(found->GetFamilyNames(names.GetAddressOf())) ||
      names->GetCount() == 0 || FAILED(names->GetStringLength(0, &length))) {
    return {};
  }
  // GetStringLength leaves the terminator out, but GetString needs room for it.
  std::wstring name(length + 1, L'\0');
  if (FAILED(names->GetString(0, name.data(), length + 1))) return {};
  return Utf8(name.c_str());
}

}  // namespace

std::unique_ptr<FontsBackend> FontsBackend::Load(const std::vector<std::filesystem::path>& files,
                                                 const std::string& desktop_family, std::string& interface_family) {
  IDWriteFactory* dwrite = GetFactories().dwrite.Get();
  if (!dwrite) return nullptr;
  auto fonts = std::make_unique<FontsBackend>();
  // The key's content is this pointer, not the list, hence &key and the pointer's size below.
  const std::vector<std::filesystem::path>* key = &files;
  UINT32 families = 0;
  if (FAILED(dwrite->CreateCustomFontCollection(Loader(), &key, sizeof key, fonts->bundled_.GetAddressOf())) ||
      (families = fonts->bundled_->GetFontFamilyCount()) == 0) {
    return nullptr;
  }
  if (!desktop_family.empty() && SUCCEEDED(dwrite->GetSystemFontCollection(fonts->system_.GetAddressOf(), FALSE))) {
    fonts->desktop_family_ = SystemFamily(dwrite, fonts->system_.Get(), desktop_family);
    // interface_family keeps the caller's value unless the desktop's family was resolved.
    if (!fonts->desktop_family_.empty()) interface_family = fonts->desktop_family_;
  }
  return fonts;
}

IDWriteFontCollection* FontsBackend::CollectionFor(const std::string& family, std::wstring& name) const {
  // desktop_family_ holds the resolved name, so only that exact name leads to the system's fonts.
  // Other families are looked for among the bundled ones, even if the system has them.
  if (!desktop_family_.empty() && family == desktop_family_) {
    name = Wide(family);
    return system_.Get();
  }
  name = Wide(family);
  if (!HasFamily(bundled_.Get(), name)) name = L"Inter";
  return bundled_.Get();
}

}  // namespace engine
