#pragma once
// For a test that starts the program as a process: every message goes to a file, one per
// line, and is answered without a window (Ok, No, no file), so the run never waits for a click.
// Only the test build of the program has it.
#include "platform/ui/prompter.h"

namespace zr::test {

class LogPrompter final : public zr::ui::Prompter {
public:
  explicit LogPrompter(QString path) : m_path(std::move(path)) {}
  zr::ui::Answer message(const zr::ui::MessageRequest &request) override;
  QString file(const zr::ui::FileRequest &request) override;

private:
  QString m_path;
};

} // namespace zr::test
