/** The first letters of the first and last name, upper-cased; "?" when both names are empty. */
export function accountInitials(firstName: string, lastName: string): string {
  const initials = `${firstName.trim().charAt(0)}${lastName.trim().charAt(0)}`.toUpperCase();
  return initials === "" ? "?" : initials;
}
