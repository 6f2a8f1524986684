# folio_add_reader(): build-time readers for documents (see README).
