#include "framework/AfxState.h"
#include "framework/WinApp.h"
#include "framework/Wnd.h"

// ---- document

const CRuntimeClass CDocument::classCDocument = {"CDocument", nullptr, &CObject::classCObject};

BOOL CDocument::OnNewDocument() {
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const CString& path) {
    if (!AfxOs().CanOpenFile(path.str())) {
        CString text("ファイルを開けませんでした。\n");
        text += path;
        AfxMessageBox(text, MB_OK);
        return FALSE;
    }
    CArchive ar(FALSE);
    Serialize(ar);
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::Serialize(CArchive& ar) {
    (void)ar;
}

// ---- view

const CRuntimeClass CView::classCView = {"CView", nullptr, &CObject::classCObject};

BOOL CView::Create(CWnd* parent, CCreateContext* context) {
    CREATESTRUCT cs;
    cs.style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    cs.hwndParent = HandleOf(parent);
    m_pDocument = context ? context->m_pCurrentDoc : nullptr;
    m_pParentFrame = DownCast<CFrameWnd>(parent, RUNTIME_CLASS(CFrameWnd));
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    return CreateEx(qm::WindowKind::View, cs);
}

void CView::PostNcDestroy() {
    delete this;
}

// ---- frame

const CRuntimeClass CFrameWnd::classCFrameWnd = {"CFrameWnd", nullptr, &CObject::classCObject};
const MsgMapEntry CFrameWnd::messageEntries[] = {
    MapMessage<&CFrameWnd::OnCreate>(WM_CREATE),
    MapMessage<&CFrameWnd::OnClose>(WM_CLOSE),
    MapMessage<&CFrameWnd::OnEndSession>(WM_ENDSESSION),
};
const MessageMap CFrameWnd::messageMap = MakeMessageMap(&CWnd::messageMap, messageEntries);
const MessageMap* CFrameWnd::GetMessageMap() const {
    return &messageMap;
}

BOOL CFrameWnd::LoadFrame(UINT id, CCreateContext* context) {
    qm::Platform& os = AfxOs();
    CREATESTRUCT cs;
    cs.style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE;
    // The title is the first of the template string's line-feed separated fields.
    std::string title = os.LoadString(id).value_or("");
    title = title.substr(0, title.find('\n'));
    cs.lpszName = CString(title);
    m_pContext = context;
    if (context)
        m_pDocument = context->m_pCurrentDoc;
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    if (!CreateEx(qm::WindowKind::Frame, cs, id, id))
        return FALSE;
    m_pContext = nullptr;
    os.SetAccelerators(m_hWnd, os.LoadAccelerators(id));
    return TRUE;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (m_pContext && m_pContext->m_pNewViewClass) {
        CObject* object = m_pContext->m_pNewViewClass->CreateObject();
        CView* view = DownCast<CView>(object, RUNTIME_CLASS(CView));
        if (!view) {
            delete object;
            return -1;
        }
        if (!view->Create(this, m_pContext))
            return -1; // the view has deleted itself
        m_pActiveView = view;
    }
    return 0;
}

void CFrameWnd::OnClose() {
    // The main frame closes through the same door as the exit command, so a dialog or sheet
    // open over it is gone before the frame and its view are.
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this)
        afx::RequestExit();
    else
        DestroyWindow();
}

// The session ends at the latest once every program has returned from this message, so the
// main frame closes now, as the exit command would close it, but at once: nothing may ask the
// user or wait for anything any more. An ending that was called off changes nothing. A popup
// menu open meanwhile is told to close first; its menu is destroyed, and the quit posted, once
// its loop has returned (afx::MenuLoopScope).
LRESULT CFrameWnd::OnEndSession(WPARAM ending, LPARAM l) {
    (void)l;
    CWinApp* app = AfxGetApp();
    if (ending && app && app->m_pMainWnd == this) {
        afx::EndMenusForExit();
        DestroyWindow();
    }
    return 0;
}

void CFrameWnd::ActivateFrame(int cmdShow) {
    ShowWindow(cmdShow);
}

BOOL CFrameWnd::OnCmdMsg(UINT id, UINT code) {
    // View (and its document) first, then the frame itself, then the application.
    if (m_pActiveView && m_pActiveView->OnCmdMsg(id, code))
        return TRUE;
    if (m_pDocument && m_pDocument->OnCmdMsg(id, code))
        return TRUE;
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(id, code) : FALSE;
}

void CFrameWnd::PostNcDestroy() {
    m_pActiveView = nullptr; // destroyed with the window, before the frame
    if (CWinApp* app = AfxGetApp()) {
        if (CSingleDocTemplate* t = app->GetDocTemplate(); t && t->GetDocument() == m_pDocument)
            t->OnFrameDestroyed();
    }
    delete this;
}

// ---- template

CSingleDocTemplate::CSingleDocTemplate(UINT resourceId, const CRuntimeClass* docClass,
                                       const CRuntimeClass* frameClass,
                                       const CRuntimeClass* viewClass)
    : m_resourceId(resourceId), m_docClass(docClass), m_frameClass(frameClass),
      m_viewClass(viewClass) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    delete m_pOnlyDoc;
}

void CSingleDocTemplate::OnFrameDestroyed() {
    delete m_pOnlyDoc;
    m_pOnlyDoc = nullptr;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const char* path) {
    if (m_pOnlyDoc)
        return nullptr; // one document at a time: the program never asks for a second
    // An object of the wrong class is not leaked either.
    CObject* docObject = m_docClass->CreateObject();
    CDocument* doc = DownCast<CDocument>(docObject, RUNTIME_CLASS(CDocument));
    if (!doc) {
        delete docObject;
        return nullptr;
    }
    CObject* frameObject = m_frameClass->CreateObject();
    CFrameWnd* frame = DownCast<CFrameWnd>(frameObject, RUNTIME_CLASS(CFrameWnd));
    if (!frame) {
        delete frameObject;
        delete doc;
        return nullptr;
    }
    m_pOnlyDoc = doc;
    CCreateContext context;
    context.m_pNewViewClass = m_viewClass;
    context.m_pCurrentDoc = doc;
    if (!frame->LoadFrame(m_resourceId, &context)) {
        // The frame has deleted itself; the document goes with it.
        OnFrameDestroyed();
        return nullptr;
    }
    const BOOL ok = path ? doc->OnOpenDocument(CString(path)) : doc->OnNewDocument();
    if (!ok) {
        frame->DestroyWindow(); // takes the document along
        return nullptr;
    }
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == nullptr)
        app->m_pMainWnd = frame;
    frame->ActivateFrame(app ? app->m_nCmdShow : SW_SHOWNORMAL);
    return doc;
}
