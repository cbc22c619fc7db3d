// The ids that name a self-update in analytics. They live in files, so that the bootstrap program
// and later launches use the same ones. Callable from any thread.
#pragma once

#include <string>

namespace k7 {

enum class WorkflowIdType { SelfUpdate = 1, BootstrapInstaller = 2 };

std::wstring getWorkflowIdFilePath(WorkflowIdType type);
// Makes and stores a new id when the file holds none.
std::wstring readWorkflowId(WorkflowIdType type);
// An absent file counts as deleted.
bool deleteWorkflowIdFile(WorkflowIdType type);
// Only the bootstrap installer's id is ever renewed by `fresh`.
std::wstring getWorkflowId(WorkflowIdType type, bool fresh);

}  // namespace k7
