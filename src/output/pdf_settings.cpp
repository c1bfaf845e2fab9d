#include "output/pdf_settings.h"
