#include "windows/dwm_attribute.h"

#include <dwmapi.h>

namespace korvanta {

namespace {

DwmAttribute::Writer writer = &DwmSetWindowAttribute;

} // namespace

HRESULT DwmAttribute::set(HWND window, DWORD attribute, bool value)
{
    const BOOL flag = value;
    return writer(window, attribute, &flag, sizeof flag);
}

void DwmAttribute::setWriter(Writer replacement)
{
    writer = replacement ? replacement : &DwmSetWindowAttribute;
}

} // namespace korvanta
