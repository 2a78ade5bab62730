#include "core/app.h"
#include "ui/bootstrap.h"

int main(int argc, char** argv) { return tibbly::core::run(argc, argv, tibbly::ui::bootstrapPage); }
