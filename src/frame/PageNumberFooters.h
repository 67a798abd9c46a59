#pragma once

// Frame-internal: UNO types, like UnoContext.h.
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/uno/Reference.hxx>

// Puts "第 X 页 共 Y 页" (page number and page count fields, centred) at the end of
// the footer of every page style the document uses, turning footers on where needed.
// A footer that already shows the page number is left alone, so the command can be
// given twice without numbering a page twice. One undo step. True when anything was
// added.
bool addPageNumberFooters(const css::uno::Reference<css::frame::XModel>& model);
