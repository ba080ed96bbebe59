#pragma once
// The root of every COM object of the stand-in, as ATL's CComObjectRootEx and CComObject<T> are: the
// reference count, QueryInterface, AddRef and Release written once. An object implements one interface
// beside IUnknown, and lives from its construction, with one reference, until its last Release. Each
// one alive keeps the module loaded (DllCanUnloadNow).
#include <windows.h>
// after windows.h
#include <unknwn.h>

#include <atomic>

namespace station::com {

// What keeps the module loaded: the objects alive (enumerators and class factories too) and the server
// locks. Objects of several apartments change them.
inline std::atomic<long> liveObjects{0};
inline std::atomic<long> serverLocks{0};

// Interface: the one interface the object answers for beside IUnknown, with its IID.
template <class Interface, const IID& kInterfaceId> class ComObject : public Interface {
  public:
    ComObject() { ++liveObjects; }
    virtual ~ComObject() { --liveObjects; }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == kInterfaceId) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

  private:
    std::atomic<ULONG> refs_{1};
};

} // namespace station::com
