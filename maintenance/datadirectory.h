#pragma once
// The live data directory is replaced only as a whole. A new one is built in a staging folder
// beside it, checked, and swapped in; whatever opens a data directory first completes or undoes
// a swap that was cut short and sweeps what a killed restore, repair or backup left behind.
//
// Beside "…/data" live, for the time of one operation:
//   .data.zr-staging   the new directory; holds the mark ".zr-staging" until the swap is done
//   .data.zr-old       the old directory, where the system cannot swap two directories at once
//   .data.zr-swap      the journal: written before the swap, names where the old one goes
//   .data.zr-snapshot  the consistent copy a backup packs
#include <QtCore/QString>
#include <functional>

namespace zr::maintenance {

QString stagingPath(const QString &live);
QString snapshotPath(const QString &live);

// An empty staging folder with its mark (an old one is swept first). Empty when made.
QString createStaging(const QString &live, QString &staging);

// Stops at a step of the swap; tests set it to show that a kill there leaves a directory the
// next start can put right.
using SwapPause = std::function<void(const char *step)>;
void setSwapPause(SwapPause pause);
// Where the work stops for the pause a test set (steps beyond the swap's own).
void swapPause(const char *step);

// Swaps the checked staging folder in. opened: called on the new live directory; false puts the
// old one back. keepOldAs: where the replaced directory is kept; empty: it is removed. Empty
// when the new directory is in place.
QString swapInStaging(const QString &live, const QString &keepOldAs, const std::function<QString()> &opened);

// Completes a swap whose new directory is already marked in place or waiting beside it with the
// old one gone, undoes one that had not begun, and sweeps staging, snapshot and restore
// leftovers. Returns what it did, for a log; empty when there was nothing to do.
QString recoverDataDirectory(const QString &live);

} // namespace zr::maintenance
