# The REST client and one API class per server area.
