#include "securestore.h"

SecureStore::~SecureStore() = default;
