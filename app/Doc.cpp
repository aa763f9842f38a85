#include "app/Doc.h"

const CRuntimeClass CPinlatch20Doc::classCPinlatch20Doc = {
    "CPinlatch20Doc", &CreateObjectOf<CPinlatch20Doc>, &CDocument::classCDocument};
