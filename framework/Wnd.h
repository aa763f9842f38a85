// Windows, menus, and the single-document machinery (document, frame, view, template).
#pragma once

#include "framework/CString.h"
#include "framework/CmdTarget.h"
#include "platform/Platform.h"

#include <memory>

using HWND_ = qm::WinId;
using HMENU_ = qm::MenuId;
using HICON = qm::IconId;
using HBITMAP_ = qm::BitmapId;

// What SetMenuItemInfo changes of an item; only the bitmap (MIIM_BITMAP) is offered.
struct MENUITEMINFO {
    UINT cbSize = sizeof(MENUITEMINFO);
    UINT fMask = 0;
    HBITMAP_ hbmpItem = 0;
};

class CDocument;
class CFrameWnd;
class CView;
class CWinApp;

// The creation record a window proposes in PreCreateWindow and creates with.
struct CREATESTRUCT {
    HWND_ hwndParent = 0;
    int cy = 0, cx = 0, y = 0, x = 0;
    DWORD style = 0;
    CString lpszName;
    DWORD dwExStyle = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
};

class CWnd : public CCmdTarget, public qm::WindowSink {
  public:
    CWnd() = default;
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND_ m_hWnd = 0;

    virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
    // The window procedure: dispatches through the message map, then to the default.
    virtual LRESULT WindowProc(UINT message, WPARAM w, LPARAM l);
    virtual LRESULT DefWindowProc(UINT message, WPARAM w, LPARAM l);
    virtual BOOL OnCommand(WPARAM w, LPARAM l);
    virtual void PostNcDestroy() {}
    // The window that a modal box opened from this one's modal loop is owned by.
    virtual HWND_ ModalOwner() const { return m_hWnd; }

    BOOL DestroyWindow();
    void ShowWindow(int cmd);
    BOOL SetForegroundWindow();
    BOOL PostMessage(UINT message, WPARAM w = 0, LPARAM l = 0);
    LRESULT SendMessage(UINT message, WPARAM w = 0, LPARAM l = 0);
    // WM_SETREDRAW: whether the window draws itself as it changes. Turned on again, it shows
    // nothing new until RedrawWindow.
    void SetRedraw(BOOL redraw = TRUE);
    // The window drawn again with its frame and children (qm::Platform::RedrawWindow).
    void RedrawWindow();
    void SetWindowText(const CString& text);
    CString GetWindowText() const;
    BOOL EnableWindow(BOOL enable = TRUE);
    void DragAcceptFiles(BOOL accept = TRUE);
    void SetTimer(UINT id, UINT ms);
    void KillTimer(UINT id);
    // A child control of this window as a temporary object (owned by this window).
    CWnd* GetDlgItem(UINT id);

    // qm::WindowSink
    qm::MsgResult OnWindowMessage(qm::WinId win, unsigned msg, qm::MsgW w, qm::MsgL l) override;

  protected:
    // Creates the window from the record PreCreateWindow leaves; the frame and view use it.
    BOOL CreateEx(qm::WindowKind kind, CREATESTRUCT& cs, UINT menuId = 0, UINT iconId = 0);
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();

    // The record the window is being created with, handed to OnCreate handlers.
    CREATESTRUCT m_createRecord;

  private:
    std::unique_ptr<CWnd> m_tempItem; // the last GetDlgItem result
    bool* m_pDestroyedFlag = nullptr; // set when creation fails after WM_NCDESTROY
};

// The window's handle, 0 for no window object.
HWND_ HandleOf(const CWnd* wnd);

class CMenu {
  public:
    CMenu() = default;
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU_ m_hMenu = 0;
    BOOL CreatePopupMenu();
    BOOL AppendMenu(UINT flags, UINT id = 0, LPCSTR text = nullptr);
    BOOL RemoveMenu(UINT position, UINT flags);
    // By command; the item's bitmap (MIIM_BITMAP) is all it changes.
    BOOL SetMenuItemInfo(UINT id, const MENUITEMINFO* info);
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner);
    // With `params`, the menu is kept off its rcExclude (see qm::Platform::TrackPopupMenu).
    BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, const TPMPARAMS* params);
    BOOL DestroyMenu();
};

class CArchive {
  public:
    explicit CArchive(BOOL storing) : m_storing(storing) {}
    BOOL IsStoring() const { return m_storing; }

  private:
    BOOL m_storing;
};

class CDocument : public CCmdTarget {
  public:
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(const CString& path);
    // The program's document holds nothing: nothing is stored, and nothing is loaded.
    virtual void Serialize(CArchive& ar);
    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    static const CRuntimeClass classCDocument;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCDocument; }

  private:
    BOOL m_bModified = FALSE;
};

class CView : public CWnd {
  public:
    CDocument* GetDocument() const { return m_pDocument; }
    // The frame the view was created in; null for a view created in another kind of window.
    CFrameWnd* GetParentFrame() const { return m_pParentFrame; }
    virtual void OnDraw() {}
    BOOL Create(CWnd* parent, CCreateContext* context);

    static const CRuntimeClass classCView;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCView; }

  protected:
    void PostNcDestroy() override; // the framework owns views: they delete themselves
    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pParentFrame = nullptr;
};

class CFrameWnd : public CWnd {
  public:
    // Creates the frame with the menu, icon, accelerators and title of resource `id`; the
    // context's view becomes the client.
    BOOL LoadFrame(UINT id, CCreateContext* context);
    CView* GetActiveView() const { return m_pActiveView; }
    void ActivateFrame(int cmdShow);
    BOOL OnCmdMsg(UINT id, UINT code) override;

    static const CRuntimeClass classCFrameWnd;
    const CRuntimeClass* GetRuntimeClass() const override { return &classCFrameWnd; }
    const MessageMap* GetMessageMap() const override;
    static const MessageMap messageMap;
    static const MsgMapEntry messageEntries[];

  protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnClose();
    LRESULT OnEndSession(WPARAM ending, LPARAM l);
    void PostNcDestroy() override; // frames delete themselves too

    CCreateContext* m_pContext = nullptr;
    CView* m_pActiveView = nullptr;
    CDocument* m_pDocument = nullptr;

    friend class CSingleDocTemplate;
};

class CSingleDocTemplate : public CCmdTarget {
  public:
    CSingleDocTemplate(UINT resourceId, const CRuntimeClass* docClass,
                       const CRuntimeClass* frameClass, const CRuntimeClass* viewClass);
    ~CSingleDocTemplate() override;
    // With a null path a new, empty document; otherwise the file opened as the document.
    CDocument* OpenDocumentFile(const char* path);
    // The document, while its frame lives.
    CDocument* GetDocument() const { return m_pOnlyDoc; }
    void OnFrameDestroyed();

  private:
    UINT m_resourceId;
    const CRuntimeClass* m_docClass;
    const CRuntimeClass* m_frameClass;
    const CRuntimeClass* m_viewClass;
    CDocument* m_pOnlyDoc = nullptr;
};
