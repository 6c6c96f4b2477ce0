#include "features/contacts/contact_provider.h"

void ContactProvider::clear()
{
    notifyListeners();
}
