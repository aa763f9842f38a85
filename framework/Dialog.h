// Dialogs, data exchange, controls, property sheets and the file dialog.
#pragma once

#include "framework/Wnd.h"

#include <vector>

class CDialog;

class CDataExchange {
  public:
    CDataExchange(CDialog* dlg, BOOL saveAndValidate)
        : m_pDlgWnd(dlg), m_bSaveAndValidate(saveAndValidate) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate; // TRUE: controls into members
};

class CListBox : public CWnd {
  public:
    int GetSel(int index) const;
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetCount() const;
    int InsertString(int index, const CString& text);
    void ResetContent();
};

class CComboBox : public CWnd {
  public:
    int SetCurSel(int index);
    int GetCurSel() const;
    int GetCount() const;
    int InsertString(int index, const CString& text);
    void ResetContent();
};

class CDialog : public CWnd {
  public:
    CDialog(UINT templateId, CWnd* parent = nullptr);

    virtual int DoModal();
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX) { (void)pDX; }

    LRESULT DefWindowProc(UINT message, WPARAM w, LPARAM l) override;
    BOOL OnCmdMsg(UINT id, UINT code) override;
    // True while the dialog writes into its own controls (UpdateData, SetDlgItemText): those
    // writes are no edits of the user, and their change notifications reach no handler.
    BOOL IsExchangingData() const { return m_bInUpdateData; }
    // A control's text; writing it is one of the dialog's own writes.
    CString GetDlgItemText(int id) const;
    void SetDlgItemText(int id, const CString& text);

    UINT m_lpszTemplateName;

    const MessageMap* GetMessageMap() const override;
    static const MessageMap messageMap;
    static const MsgMapEntry messageEntries[];

    // DDX_Control: the control object speaks for the dialog's control `id` until it closes.
    void BindControl(CWnd& control, UINT id);

  protected:
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override;
    // The OK and the Cancel button (by `id`), each to its own handler.
    void OnEndButton(UINT id);
    CWnd* m_pParentWnd;
    BOOL m_bInUpdateData = FALSE;
    std::vector<CWnd*> m_boundControls;

    friend class CPropertySheet;
};

void DDX_Text(CDataExchange* pDX, int id, CString& value);
void DDX_Check(CDataExchange* pDX, int id, BOOL& value);
// Binds a control object to the dialog's control `id`, once.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CPropertySheet;

class CPropertyPage : public CDialog {
  public:
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    // The sheet was confirmed with OK: the page keeps what its controls hold.
    void OnOK() override;
    void OnCancel() override;

    CPropertySheet* m_pSheet = nullptr;

    BOOL OnCmdMsg(UINT id, UINT code) override;

    // The page as the platform's sheet talks to it: its window's messages and its turns.
    qm::PageSink& Sink() { return m_sink; }

  private:
    // A member rather than a second base class, so that no page class needs a second table of
    // virtual functions and thunks into it.
    class SheetLink final : public qm::PageSink {
      public:
        explicit SheetLink(CPropertyPage& page) : m_page(page) {}
        qm::MsgResult OnWindowMessage(qm::WinId win, unsigned msg, qm::MsgW w, qm::MsgL l) override;
        void OnPageSetActive() override;
        bool OnPageKillActive() override;
        void OnPageApply() override;
        void OnPageReset() override;

      private:
        CPropertyPage& m_page;
    };
    SheetLink m_sink{*this};
};

struct PROPSHEETHEADER {
    DWORD dwFlags = 0;
    UINT nStartPage = 0;
    UINT pszIcon = 0; // an icon resource, with PSH_USEICONID
};

class CPropertySheet : public CWnd {
  public:
    CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int i) const { return m_pages[static_cast<size_t>(i)]; }
    virtual int DoModal();

    PROPSHEETHEADER m_psh;
    // Extended styles of the sheet's own window on top of the system's (WS_EX_APPWINDOW).
    DWORD m_dwExStyle = 0;

    // A command a page did not handle goes on to the sheet's owner and the application.
    BOOL RouteFromPage(UINT id, UINT code);

    // The sheet's own window belongs to the platform; its pages are children of it, and a box
    // owned by a child window is owned by that window's top-level window, the sheet. So a box
    // opened from a page disables the sheet, not the window beneath it.
    HWND_ ModalOwner() const override;

  private:
    UINT m_captionId;
    CWnd* m_pParentWnd;
    std::vector<CPropertyPage*> m_pages;
};

struct OPENFILENAME {
    const char* lpstrInitialDir = nullptr;
    const char* lpstrTitle = nullptr;
    DWORD Flags = 0;
};

class CFileDialog {
  public:
    CFileDialog(BOOL openFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    virtual ~CFileDialog() = default;
    virtual int DoModal();
    CString GetPathName() const { return m_strPath; }

    OPENFILENAME m_ofn;

  private:
    qm::FileDialogSpec m_spec; // as the constructor gives it; DoModal fills in the rest
    CWnd* m_pParentWnd;
    CString m_strPath;
};
