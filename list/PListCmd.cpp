// The Add and Remove commands of the program list.

#include "list/PList.h"
#include "list/RunKey.h"

void CPList::OnAdd()
{
}

void CPList::OnRemove()
{
}

HRESULT CPList::CreateStartupShortcut(LPCSTR target, CString name)
{
    (void)target;
    (void)name;
    return S_OK;
}
