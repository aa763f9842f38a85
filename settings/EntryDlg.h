// The entry editor: one entry's name, program file and working folder, or a separator.
//
// While the user has not edited them, the name and the folder follow the program file: each
// change of the file field replaces them with the values derived from the new path. Each starts
// following only if it held the derived value when the dialog opened, and stops for good at the
// user's first edit of its field. Both come from the file's path with its environment variables
// expanded (EntryPaths.h), while every field keeps the text the user wrote. With the separator box
// on, the name handed back is the separator marker whatever the name field shows.
#pragma once

#include "framework/Afx.h"

class CEntryDlg : public CDialog {
  public:
    explicit CEntryDlg(CWnd* pParent = nullptr);
    ~CEntryDlg() override;

    // Worked out from the three strings when the window is created.
    BOOL m_bAutoName = FALSE;
    BOOL m_bAutoFolder = FALSE;
    CString m_strFile;
    CString m_strName;
    BOOL m_bSeparator;
    CString m_strFolder;

    // The derivations of m_strFile, stored into the string given.
    void DeriveName(CString& name) const;
    void DeriveFolder(CString& folder) const;

    const MessageMap* GetMessageMap() const override;
    static const MessageMap messageMap;
    static const MsgMapEntry messageEntries[];

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    // A portable copy tells under the fields that it stores paths inside its folder through
    // %QUILLMOOR%.
    BOOL OnInitDialog() override;

    void OnBrowse();
    void OnSeparator();
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnChangeFile();
    // The user's own edit of the name or the folder field (by `id`): that field is no longer
    // derived from the file.
    void OnChangeDerived(UINT id);
};
