// The menu page of the settings sheet: the entry list with register, delete, change, up and
// down, and the choice of the double-click entry. It edits its own copy of the table, loaded
// when the page comes up and saved when the sheet is confirmed.
#pragma once

#include "entries/EntryTable.h"
#include "framework/Afx.h"

// The question the page asks before it deletes an entry, with the entry's three strings in
// full, however long they are.
CString DeleteConfirmationText(const CString& name, const CString& file, const CString& folder);

class CPLMenu : public CPropertyPage {
  public:
    CPLMenu();
    ~CPLMenu() override = default;

    EntryTable m_table;
    CComboBox m_comboDoubleClick;
    CListBox m_listEntries;
    // TRUE once OK has stored the whole table. A save that a refused write cut short leaves it
    // FALSE: the sheet still closes, and its caller keeps the table it had.
    BOOL m_bSaved = FALSE;
    // TRUE when OK tried to store the table and a write was refused (the page said so).
    BOOL m_bSaveFailed = FALSE;
    // FALSE when the page's load could not read the store: its table then began empty, not
    // as the user's list, and OK replaces the stored list only after a read that finds
    // nothing to lose, or when the user says so.
    BOOL m_bStoreRead = TRUE;

    // The lowest selected row of the entry list, or -1.
    int GetFirstSelected();
    // Both lists refilled from the table, the double-click row chosen, and row `select` of the
    // entry list selected (-1: none), then each list drawn once.
    void RefreshLists(int select = -1);
    void UpdateRegisterButton();

    const MessageMap* GetMessageMap() const override;
    static const MessageMap messageMap;
    static const MsgMapEntry messageEntries[];

  protected:
    // Whether OK may put the page's table in the store's place.
    BOOL MayReplaceStore();
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    int OnCreate(LPCREATESTRUCT cs);
    void OnRegister();
    void OnDelete();
    void OnChange();
    // The up and down buttons (by `id`): the selected entry trades places with its neighbour.
    void OnMove(UINT id);
    void OnSelchangeDoubleClick();
    // Files dropped from Explorer: each becomes an entry, as if registered one by one.
    LRESULT OnDropFiles(WPARAM drop, LPARAM l);
    // A double click on a row changes it, as the change button does; the Delete key on the
    // list deletes it, as the delete button does (the list asks its page about each key).
    LRESULT OnVKeyToItem(WPARAM w, LPARAM l);
    void OnKillfocusEntryList() {}
    void OnSetfocusEntryList() {}
};
