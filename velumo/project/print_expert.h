#pragma once
// Prints one job: the raster first, then the vectors over it, fitted to one
// sheet or at the job's scale on as many sheets as it needs.
#include "velumo/project/print_job.h"

namespace velumo {

class TSheetLayout;

// Tells the user why a layout cannot be printed, or asks before a large
// number of sheets; true when printing may go on.
bool AcceptSheetLayout(const TSheetLayout& layout);

class TVelumoImagePrintExpert {
 public:
  explicit TVelumoImagePrintExpert(const TImagePrintJob& job) : job_(&job) {}
  virtual ~TVelumoImagePrintExpert() = default;

  // True when the document was sent to the printer; false when the user
  // was told why it was not.
  bool PrintProjectImage();

 private:
  const TImagePrintJob* job_;
};

}  // namespace velumo
