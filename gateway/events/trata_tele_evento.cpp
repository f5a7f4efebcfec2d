#include "gateway/events/trata_tele_evento.h"
