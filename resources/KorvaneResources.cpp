/*
 * Registers the compiled-in resources once, through a function-local static initialised on the
 * first call.
 */
#include "resources/KorvaneResources.h"

#include <QtCore/QtGlobal>

static void initKorvaneQrc() { Q_INIT_RESOURCE(korvane); }

namespace korvane {

void initResources() {
  static const bool done = [] {
    initKorvaneQrc();
    return true;
  }();
  (void)done;
}

}  // namespace korvane
