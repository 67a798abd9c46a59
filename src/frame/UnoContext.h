#pragma once

// In-process UNO access to the office that the document engine runs. Only the
// frame's own sources and the rendering worker's (src/render) include this header.
#include <com/sun/star/uno/Reference.hxx>
#include <com/sun/star/uno/XComponentContext.hpp>

// The office's component context; throws AppError when the engine does not offer it.
css::uno::Reference<css::uno::XComponentContext> officeComponentContext();
