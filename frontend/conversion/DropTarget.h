#pragma once
// The main window's OLE drop target: file lists only, and only as a copy. It hands each drag
// to the window through DropSink, so it never sees the window itself.

#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

namespace pelmorui {

// What the drop target asks of the window it is registered on.
class DropSink {
 public:
  // Drag over: the effect granted, from the effects the source allows.
  virtual DWORD Form_OLEDragOver(IDataObject* data, DWORD effect) = 0;
  virtual void Form_OLEDragDrop(IDataObject* data) = 0;
  // Whether a folder batch or a drop's conversions are under way.
  virtual bool BatchRunning() const = 0;

 protected:
  ~DropSink() = default;
};

class DropTarget : public IDropTarget {
 public:
  explicit DropTarget(DropSink& sink) : sink_(&sink) {}

  // The window is gone; later calls refuse every drop.
  void Detach() { sink_ = nullptr; }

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
  DropSink* sink_;
  IDataObject* current_ = nullptr;  // between DragEnter and DragLeave or Drop, not owned
};

// Whether the data offers a file list (CF_HDROP).
bool OffersFileList(IDataObject* data);

// The paths of the data's file list, in its order.
std::vector<std::wstring> FileList(IDataObject* data);

}  // namespace pelmorui
