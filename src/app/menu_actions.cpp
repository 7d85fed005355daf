#include "app/menu_actions.h"

namespace haoduan {
namespace {

// A filter's result into the box, unless a job started since the menu
// opened (it would append to the text replaced here).
void applyEdit(const SegmentBoxEdit& edit, MenuActions& window, const WindowJobs& jobs) {
  if (jobs.anyRunning()) return;
  window.replaceSegmentBox(edit.text);
  window.showInfo(edit.message);
}

void keepPrefixesAsking(MenuActions& window, const WindowJobs& jobs) {
  Text typed;
  Text label = prefixDialogLabel();
  // A wrong entry opens the dialog again with the text as typed and what is
  // wrong with it, so one slip costs no retyping.
  while (window.askPrefixes(label, &typed)) {
    SegmentBoxEdit edit;
    const Status kept = keepPrefixes(window.segmentBoxText(), typed, &edit);
    if (kept.ok()) {
      applyEdit(edit, window, jobs);
      return;
    }
    label = prefixDialogLabel(kept);
  }
}

bool isEditBoxAction(MenuAction action) {
  return action <= MenuAction::selectAll;
}

}  // namespace

void runMenuAction(MenuAction action, MenuActions& window, WindowJobs& jobs) {
  if (isEditBoxAction(action)) {
    window.editBox(action);
    return;
  }
  MenuCarrier carrier{};
  if (carrierOfAction(action, &carrier)) {
    if (!jobs.anyRunning()) applyEdit(keepCarrier(window.segmentBoxText(), carrier), window, jobs);
    return;
  }
  switch (action) {
    case MenuAction::removeDuplicates:
      if (!jobs.anyRunning())
        applyEdit(removeDuplicateSegments(window.segmentBoxText()), window, jobs);
      break;
    case MenuAction::keepPrefixes:
      if (!jobs.anyRunning()) keepPrefixesAsking(window, jobs);
      break;
    case MenuAction::lookup:
      window.showLookup();
      break;
    case MenuAction::segmentData:
      window.showSegmentData();
      break;
    case MenuAction::about:
      window.showAbout();
      break;
    case MenuAction::stopHarvest:
      jobs.stopHarvests();
      break;
    case MenuAction::stopGeneration:
      jobs.stopGeneration();
      break;
    case MenuAction::stopDataUpdate:
      jobs.stopDataUpdate();
      break;
    default:
      break;
  }
}

DataChange importDataAsking(const std::string& pathUtf8,
                            const std::function<bool(const Text& question)>& confirm) {
  const DataChange change = importDataFromMenu(pathUtf8);
  if (!change.needsConfirmation) return change;
  if (!confirm(change.message)) return DataChange();
  return importDataFromMenu(pathUtf8, true);
}

}  // namespace haoduan
