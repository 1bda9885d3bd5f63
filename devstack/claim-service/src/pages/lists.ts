// The countries and nationalities the form's lists offer.
export const COUNTRIES = [
  "England", "Scotland", "Wales", "Northern Ireland",
  "Afghanistan", "Australia", "Austria", "Bangladesh", "Belgium", "Brazil", "Canada", "China", "Cyprus",
  "Denmark", "France", "Germany", "Ghana", "Greece", "India", "Ireland", "Isle of Man", "Italy", "Jamaica",
  "Jersey", "Kenya", "Netherlands", "New Zealand", "Nigeria", "Pakistan", "Poland", "Portugal", "Romania",
  "Somalia", "South Africa", "Spain", "Sri Lanka", "Sweden", "Switzerland", "Turkey", "United States",
  "Zimbabwe",
];

export const EEA_NATIONALITIES = [
  "Austrian", "Belgian", "Bulgarian", "Croatian", "Cypriot", "Czech", "Danish", "Dutch", "Estonian", "Finnish",
  "French", "German", "Greek", "Hungarian", "Icelandic", "Italian", "Latvian", "Liechtenstein citizen",
  "Lithuanian", "Luxembourger", "Maltese", "Norwegian", "Polish", "Portuguese", "Romanian", "Slovak",
  "Slovenian", "Spanish", "Swedish", "Swiss",
];
export const OTHER_NATIONALITIES = [
  "Afghan", "American", "Australian", "Bangladeshi", "Brazilian", "Canadian", "Chinese", "Eritrean", "Filipino",
  "Ghanaian", "Indian", "Iranian", "Iraqi", "Jamaican", "Kenyan", "New Zealander", "Nigerian", "Pakistani",
  "Somali", "South African", "Sri Lankan", "Sudanese", "Syrian", "Turkish", "Ukrainian", "Zimbabwean",
];
