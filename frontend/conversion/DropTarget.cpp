/*
 * Answers OLE's drag calls for a window and reads the dropped file list. DragEnter and DragOver
 * ask the sink which effect to grant; Drop limits the effect to a copy and hands the data over
 * unless a batch is running. The object counts its own references and deletes itself at zero, and
 * the sink pointer is tested before use because Detach can clear it.
 */
#include "conversion/DropTarget.h"

#include <shellapi.h>

namespace pelmorui {

namespace {
FORMATETC FileListFormat() { return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }
}  // namespace

std::vector<std::wstring> FileList(IDataObject* data) {
  std::vector<std::wstring> paths;
  FORMATETC format = FileListFormat();
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return paths;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
    auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    if (drop != nullptr) {
      UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < count; ++i) {
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The length leaves out the terminating null: C:\a.psd is 8 characters, gets a buffer of 9
        // and is cut back to the 8 copied.
        std::wstring path(static_cast<size_t>(length) + 1, L'\0');
        path.resize(DragQueryFileW(drop, i, path.data(), length + 1));
        paths.push_back(std::move(path));
      }
      GlobalUnlock(medium.hGlobal);
    }
  }
  // Reached whatever the medium turned out to be, since a successful GetData leaves it to the
  // caller to free.
  ReleaseStgMedium(&medium);
  return paths;
}

bool OffersFileList(IDataObject* data) {
  FORMATETC format = FileListFormat();
  return data != nullptr && data->QueryGetData(&format) == S_OK;
}

HRESULT DropTarget::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
    *out = static_cast<IDropTarget*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG DropTarget::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG DropTarget::Release() {
  // Kept in a local because refs_ is gone once the object is deleted.
  LONG left = InterlockedDecrement(&refs_);
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  // DragOver is passed no data object, so it is remembered here.
  current_ = data;
  if (effect == nullptr) return E_INVALIDARG;
  *effect = sink_ != nullptr ? sink_->Form_OLEDragOver(data, *effect) : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT DropTarget::DragOver(DWORD, POINTL, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  *effect = sink_ != nullptr ? sink_->Form_OLEDragOver(current_, *effect) : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT DropTarget::DragLeave() {
  current_ = nullptr;
  return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) {
  current_ = nullptr;
  if (effect == nullptr) return E_INVALIDARG;
  // A copy at most: reporting a move would let the source delete the dropped files.
  *effect &= DROPEFFECT_COPY;
  if (sink_ == nullptr) return S_OK;
  // Refused while a batch runs, as the drag over it was.
  if (sink_->BatchRunning()) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // An exception must not pass into OLE, which expects an HRESULT.
  try {
    sink_->Form_OLEDragDrop(data);
  } catch (const std::exception&) {
    return E_UNEXPECTED;
  }
  return S_OK;
}

}  // namespace pelmorui
