#pragma once

#include <QStringList>

class TFrmAutoJD;

// Ticks the nodes of the generation dialog's material tree whose names are given, as
// the tree's tick boxes do.
void tickMaterials(TFrmAutoJD& dialog, const QStringList& names);
