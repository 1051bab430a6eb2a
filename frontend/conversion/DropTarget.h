#pragma once
// The main window's OLE drop target: file lists only, and only as a copy.

#include <windows.h>
#include <ole2.h>

namespace pelmorui {

class MainForm;

class DropTarget : public IDropTarget {
 public:
  explicit DropTarget(MainForm& form) : form_(&form) {}

  // The window is gone; later calls refuse every drop.
  void Detach() { form_ = nullptr; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

 private:
  virtual ~DropTarget() = default;
  LONG refs_ = 1;
  MainForm* form_;
  IDataObject* current_ = nullptr;  // between DragEnter and DragLeave or Drop, not owned
};

// Whether the data offers a file list (CF_HDROP).
bool OffersFileList(IDataObject* data);

}  // namespace pelmorui
