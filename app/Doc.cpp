#include "app/Doc.h"

const CRuntimeClass CPinlatch20Doc::classCPinlatch20Doc = {
    "CPinlatch20Doc", &CreateObjectOf<CPinlatch20Doc>, &CDocument::classCDocument};

BOOL CPinlatch20Doc::OnNewDocument() {
    return CDocument::OnNewDocument() ? TRUE : FALSE;
}

void CPinlatch20Doc::Serialize(CArchive& ar) {
    (void)ar; // nothing is stored and nothing is loaded, in either direction
}
